#!/usr/bin/env bash
# Nothing is loaded from the folder a user starts the programs in. Under
# every library name our binaries need (libsqlite3.so.0, libncursesw.so.6,
# libc.so.6, ...) and under the names of the programs loaded by name
# (formdlg.so, VGSTAR.so, blzwahl.so, formghlp.dle, libblzrt.so) the current
# folder holds a library that, once loaded, ends the process with status 97
# and leaves a marker file; under the name of the shipped Bundesbank edition
# a file that is none, and "ueber.frm" and "ueberhlp.frm" there are no
# libraries at all. The commands run there, and the dialog in a real
# terminal loads the forms library, its masks and, for a search, VGSTAR;
# the import without a file takes the edition from the installation.
#   current_folder_test.sh BINARY_LIST PLANTED_LIBRARY BIN_DIR MASK_SOURCES_DIR
set -eu
LIST=$1 PLANTED=$2 BIN=$3 MASKS=$4
. "$(dirname "$0")/tmux_lib.sh"
unset LD_LIBRARY_PATH BLZ_PROGRAM_PATH BLZ_MASK_LIBRARY
marker="$WORK/planted-library-was-loaded"

mapfile -t binaries <"$LIST"
names=$(for b in "${binaries[@]}"; do
          readelf -d "$b" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
        done | sort -u)
for n in $names formdlg.so VGSTAR.so blzwahl.so formghlp.dle libblzrt.so; do
  cp "$PLANTED" "$WORK/$n"
done
echo "keine Bankleitzahlendatei" >"$WORK/bundesbank-blz-2022-12-22.txt"
# Data files too: a mask library and a help library that are none.
for n in ueber.frm ueberhlp.frm; do printf 'keine Masken\n' > "$WORK/$n"; done
for n in libsqlite3.so.0 libncursesw.so.6 libc.so.6 libblzrt.so; do
  [ -e "$WORK/$n" ] || { echo "FAILED: $n not planted (needed by nobody?)"; exit 1; }
done

# The planted library does what it says when it is loaded.
(cd "$WORK" && env LD_PRELOAD="$WORK/libsqlite3.so.0" true) && rc=0 || rc=$?
[ "$rc" = 97 ] && [ -e "$marker" ] || { echo "FAILED: planted library inert ($rc)"; exit 1; }
rm -f "$marker"

# expect STATUS WHAT COMMAND...: the command ends with STATUS and nothing
# planted was loaded (a planted library that lacks a symbol the program
# needs ends it with 127 before its constructor could run).
expect() {
  local want=$1 what=$2 rc=0
  shift 2
  "$@" >"$WORK/out.txt" 2>&1 || rc=$?
  if [ -e "$marker" ] || [ "$rc" != "$want" ]; then
    echo "FAILED: $what ended with $rc, expected $want"
    [ -e "$marker" ] && echo "  (a library from the current folder was loaded)"
    cat "$WORK/out.txt"
    exit 1
  fi
}
cd "$WORK"
expect 0 "blzwahl --version" "$BIN/blzwahl" --version
expect 0 vgstar "$BIN/vgstar" 'A*' ABC
expect 0 maskc "$BIN/maskc" -q -o masks.frm "$MASKS"/*.mask
rm -f masks.frm

# The dialog: the forms library (and ncursesw), a bank added, VGSTAR in a
# search.
start_tmux planted
run_in 1 "'$BIN/blzwahl' > choice.txt; echo \$? > status.txt; sleep 30"
first_start 1 n
wait_for 1 "Bankleitzahlen"
keys 1 IC; wait_for 1 "Bankverbindung"
type_text 1 10020030; keys 1 Down; type_text 1 "Berliner Bank"; keys 1 Tab
wait_for 1 "10020030  Berliner Bank"
keys 1 F9; wait_for 1 "Suchbegriff"
type_text 1 "*0030*"; keys 1 Enter
wait_for 1 "10020030  Berliner Bank"
keys 1 Escape
wait_file "$WORK/status.txt"
status=$(cat "$WORK/status.txt")
[ "$status" = 1 ] && [ ! -e "$marker" ] ||
  { echo "FAILED: the dialog ended with $status"; exit 1; }
expect 0 "blzwahl export" "$BIN/blzwahl" export
grep -q 10020030 "$WORK/out.txt" || { echo "FAILED: bank not exported"; exit 1; }
mkdir "$WORK/filled"
expect 0 "blzwahl import (the shipped edition)" "$BIN/blzwahl" --dir filled import
grep -q "Zeilen gelesen: *14905$" "$WORK/out.txt" ||
  { echo "FAILED: the shipped edition not imported:"; cat "$WORK/out.txt"; exit 1; }
echo "current folder ok: $(echo $names | wc -w) library names planted, none loaded"
