#!/usr/bin/env bash
# A "blz.idd" that is not a directory file: the command writes the file
# error to standard error and ends with status 3; the file is left as it was.
#   damaged_file_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"

start_tmux damaged
printf 'kein Verzeichnis\n' > "$WORK/blz.idd"
run_in 1 "'$BLZWAHL' 2> err.txt; echo \$? > status.txt; sleep 30"
wait_file "$WORK/status.txt"
[ "$(cat "$WORK/status.txt")" = 3 ] || { echo "FAILED: status $(cat "$WORK/status.txt")"; exit 1; }
grep -qF "Dateifehler 9A bei Datei blz" "$WORK/err.txt" ||
  { echo "FAILED: stderr holds '$(cat "$WORK/err.txt")'"; exit 1; }
[ "$(cat "$WORK/blz.idd")" = "kein Verzeichnis" ] || { echo "FAILED: blz.idd changed"; exit 1; }
echo "damaged file ok"
