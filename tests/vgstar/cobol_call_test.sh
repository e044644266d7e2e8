#!/bin/sh
# Compiles the COBOL caller and runs it against the program folder.
# Usage: cobol_call_test.sh SOURCE WORK_DIR PROGRAM_DIR
# Exits 77 (skipped) when no COBOL compiler is installed.
source=$1 work=$2 programs=$3
command -v cobc >/dev/null 2>&1 || { echo "cobc not installed"; exit 77; }
mkdir -p "$work" || exit 1
cobc -x -o "$work/vgcall" "$source" || exit 1
# A sanitized build's VGSTAR.so needs the sanitizer runtime preloaded.
LD_PRELOAD=${BLZ_FOREIGN_HOST_PRELOAD:-} COB_LIBRARY_PATH=$programs "$work/vgcall"
