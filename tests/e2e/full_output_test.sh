#!/usr/bin/env bash
# Standard output that cannot be written (a full disk, here /dev/full):
# the commands that print, find, export, the help text and the dialog's
# chosen bank, end with status 4 and say why, never with a status that
# says the output arrived.
#   full_output_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"
cd "$WORK"
failures=0

printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06dA000000000\r\n' \
  37040044 Commerzbank Koeln "Commerzbank Koeln" 1 > edition.txt
"$BLZWAHL" import edition.txt >/dev/null

# The reason follows where the system still tells it.
full="Die Ausgabe lässt sich nicht schreiben"
# expect_full STATUS STDERR-TEXT ARGS...: the command with standard output
# on /dev/full.
expect_full() {
  local status=$1 text=$2; shift 2
  local got=0
  "$BLZWAHL" "$@" >/dev/full 2>err.txt || got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" err.txt ||
     [ "$(wc -l < err.txt)" -ne 1 ]; then
    echo "FAILED: $* > /dev/full -> status $got (expected $status); stderr:" >&2
    cat err.txt >&2
    failures=$((failures + 1))
  fi
}
expect_full 4 "blzwahl find: $full" find 37040044
expect_full 4 "blzwahl export: Die Ausgabe" export
expect_full 4 "blzwahl: $full" --help
# Nothing found prints nothing: the output is complete, the status says so.
"$BLZWAHL" find 99999999 >/dev/full 2>/dev/null && st=0 || st=$?
[ "$st" -eq 1 ] || { echo "FAILED: find of nothing onto /dev/full: status $st" >&2; failures=$((failures + 1)); }

# The dialog: the chosen bank cannot be printed.
start_tmux fulloutput
run_in 1 "'$BLZWAHL' > /dev/full 2> dialog-err.txt; echo \$? > status.txt; sleep 30"
wait_for 1 "37040044  Commerzbank"
keys 1 Enter; wait_for 1 "Auftraggeberbank"
type_text 1 e
wait_file "$WORK/status.txt"
[ "$(cat status.txt)" = 4 ] || { echo "FAILED: dialog onto /dev/full: status $(cat status.txt)" >&2; failures=$((failures + 1)); }
grep -qF "blzwahl: $full" dialog-err.txt ||
  { echo "FAILED: dialog onto /dev/full said:" >&2; cat dialog-err.txt >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "full output ok"
