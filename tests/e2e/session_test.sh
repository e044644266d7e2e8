#!/usr/bin/env bash
# A whole session with the blzwahl command: start with no "blz.idd", decline
# the shipped edition (the list says how to fill it), add two banks, search, change, delete, choose,
# answer E; the choice arrives on standard output while the dialog is drawn
# on the terminal.
#   session_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"

start_tmux session
run_in 1 "bank=\$('$BLZWAHL'); echo \$? > status.txt; printf '%s\n' \"\$bank\" > out.txt; sleep 30"
first_start 1 n
wait_for 1 "Bankleitzahlen"
[ -f "$WORK/blz.idd" ]
# A directory on this machine never loads the PostgreSQL client library:
# it is loaded only for a directory on a server.
pid=$(program_pid 1 "$BLZWAHL") || { echo "FAILED: no blzwahl process"; exit 1; }
if grep -q 'libpq' "/proc/$pid/maps"; then
  echo "FAILED: libpq loaded for a directory on this machine"
  exit 1
fi
# The new, empty directory says what to do on the message line.
wait_for 1 "Keine Banken: Einfg erfasst eine; blzwahl import lädt die Bundesbankdatei"

keys 1 IC;  wait_for 1 "Bankverbindung"
type_text 1 10020030; keys 1 Down; type_text 1 "Berliner Bank"; keys 1 Tab
wait_for 1 "10020030  Berliner Bank"
keys 1 IC;  wait_for 1 "Bankverbindung"
type_text 1 37040044; keys 1 Down; type_text 1 "Commerzbank Köln"; keys 1 Up Up
type_text 1 "köln"; keys 1 Tab
wait_for 1 "KOELN"

keys 1 F9; wait_for 1 "Suchbegriff"
type_text 1 "*KOELN*"; keys 1 Enter
wait_for 1 "37040044  Commerzbank"

keys 1 F3; wait_for 1 "Bankverbindung"
keys 1 Down Down; type_text 1 "Hauptstelle"; keys 1 Tab
wait_gone 1 "Bankverbindung"
keys 1 Home; keys 1 DC; wait_for 1 "chen"
keys 1 Enter
wait_gone 1 "Berliner Bank" || { echo "FAILED: not deleted"; exit 1; }

keys 1 Enter; wait_for 1 "Auftraggeberbank"
type_text 1 e
wait_file "$WORK/out.txt"
[ "$(cat "$WORK/status.txt")" = 0 ] || { echo "FAILED: status $(cat "$WORK/status.txt")"; exit 1; }
expected=$(printf '37040044\tCommerzbank K\xc3\xb6ln\tE')
got=$(cat "$WORK/out.txt")
[ "$got" = "$expected" ] || { echo "FAILED: got '$got'"; exit 1; }
echo "session ok"
