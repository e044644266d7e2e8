#!/usr/bin/env bash
# The GnuCOBOL caller: CALL "blzwahl" twice in one run, with the program
# folder on COB_LIBRARY_PATH. With "postgres", the caller's environment
# names a database on the tests' server (BLZ_DATABASE), and nothing of the
# directory is written in its folder.
#   cobol_caller_test.sh SOURCE PROGRAM_FOLDER [postgres]
set -eu
SOURCE=$1
PROG=$2
command -v cobc >/dev/null 2>&1 || { echo "cobc missing: skipped"; exit 77; }
. "$(dirname "$0")/tmux_lib.sh"
[ "${3:-}" = postgres ] && on_postgres cobol

cobc -x "$SOURCE" -o "$WORK/cobol_caller"
start_tmux cobol
# A sanitized build's objects need the sanitizer runtime preloaded into
# the COBOL program.
run_in 1 "LD_PRELOAD='${BLZ_FOREIGN_HOST_PRELOAD:-}' COB_LIBRARY_PATH='$PROG' ./cobol_caller 2> calls.txt; echo \$? > status.txt; sleep 30"
wait_for 1 "Bankleitzahlen"
keys 1 IC; wait_for 1 "Bankverbindung"
type_text 1 10020030; keys 1 Down; type_text 1 "Berliner Bank"; keys 1 Tab
wait_for 1 "10020030  Berliner Bank"
keys 1 Enter; wait_for 1 "Auftraggeberbank"
type_text 1 a
# The second call reopens the list on the same bank.
wait_for 1 "10020030  Berliner Bank"
keys 1 Escape
wait_file "$WORK/status.txt"
cat "$WORK/calls.txt"
grep -q "call 1: 10020030 | Berliner Bank  *| A | result" "$WORK/calls.txt"
grep -q "call 2:  *|  *| ? | result" "$WORK/calls.txt"
if [ "${3:-}" = postgres ] && ls "$WORK" | grep -q '^blz'; then
  echo "FAILED: written in the folder: $(ls "$WORK")"
  exit 1
fi
echo "cobol caller ok"
