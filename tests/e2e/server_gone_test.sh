#!/usr/bin/env bash
# The database server goes away while lists are open.
# - Restarted meanwhile: the next key connects afresh and the list goes on,
#   after one notice that says so.
# - Gone for good: every key that reads shows the server's reason and the
#   file error once, and the list stays; a page that cannot be filled ends
#   the call: the command with status 3 and the reason on standard error,
#   a C caller with the result BLZWAHL_FAILED (-1) and nothing handed over.
#   Neither crashes nor hangs; a bank it was told was written is there once
#   the server is back, and a new start works.
#   server_gone_test.sh BLZWAHL C_CALLER
set -eu
BLZWAHL=$1
CALLER=$2
. "$(dirname "$0")/tmux_lib.sh"
# shellcheck disable=SC1091
. "$(dirname "$0")/../support/pg_lib.sh"
pg_use_server
# A server of its own, in the shared server's folder: stopping it disturbs
# no other test.
own="$BLZ_TEST_PG/own-e2e-$$"
stop_own() { "$PG_SCRIPT" stop "$own" >/dev/null 2>&1; rm -rf "$own"; finish; }
trap stop_own EXIT
"$PG_SCRIPT" start "$own" >/dev/null
own_port=$(. "$own/env" && echo "$PG_PORT")
export BLZ_DATABASE="host=127.0.0.1 port=$own_port user=$PG_ADMIN dbname=postgres"

# Twelve banks: more than a page, so that Page Down reads.
for i in $(seq 10 21); do
  printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06dA000000000\r\n' \
    "100200$i" "Bank $i" Berlin "Bank $i Berlin" "$i"
done > "$WORK/edition.txt"
(cd "$WORK" && "$BLZWAHL" import edition.txt >/dev/null)

start_tmux servergone
# The server restarts under an open list.
run_in 1 "'$BLZWAHL' 2> err1.txt; echo \$? > status1.txt; sleep 60"
wait_for 1 "10020010  Bank 10"
keys 1 IC; wait_for 1 "Bankverbindung"
type_text 1 50010060; keys 1 Down; type_text 1 "Postbank"; keys 1 Tab
wait_for 1 "50010060  Postbank"
"$PG_SCRIPT" halt "$own"
"$PG_SCRIPT" restart "$own"
keys 1 Home
wait_for 1 "Verbindung zum Datenbankserver war unterbrochen: neu verbunden"
wait_for 1 "10020010  Bank 10"
keys 1 PgDn
wait_gone 1 "neu verbunden"
wait_for 1 "10020020  Bank 20"
keys 1 PgUp
wait_for 1 "10020010  Bank 10"

# The server goes for good under two open lists.
run_in 2 "'$CALLER' 2> calls.txt; echo \$? > status2.txt; sleep 60"
wait_for 2 "10020010  Bank 10"
"$PG_SCRIPT" halt "$own"
# The highlight is on line 4. Page Down, Down onto line 8 (the page would
# scroll) and F3 each show the error once; the page stays. (F1's help comes
# up only in a list that waits for its next key, not under a second error;
# on lines 4 to 7 the list reads nothing for it.)
for move in PgDn "Down Down Down Down" F3; do
  # shellcheck disable=SC2086
  keys 1 $move
  wait_for 1 "Verbindung zum Datenbankserver verloren" ||
    { echo "FAILED: no error for $move"; exit 1; }
  keys 1 Enter
  wait_for 1 "Dateifehler 30 bei Datei blz"
  keys 1 Enter
  wait_gone 1 "Dateifehler 30"
  [ "$move" = F3 ] || [ "$move" = PgDn ] || keys 1 Up
  keys 1 F1
  wait_for 1 "Hilfe: Bankleitzahlen" ||
    { echo "FAILED: the error shown twice for $move"; exit 1; }
  keys 1 F2
  wait_gone 1 "Hilfe: Bankleitzahlen"
  wait_for 1 "10020010  Bank 10"
done
# End cannot fill its page: the call ends.
for w in 1 2; do
  keys $w End
  wait_for $w "Verbindung zum Datenbankserver verloren"
  keys $w Enter
  wait_for $w "Dateifehler 30 bei Datei blz"
  keys $w Enter
done
wait_file "$WORK/status1.txt"
status=$(cat "$WORK/status1.txt")
[ "$status" = 3 ] || { echo "FAILED: status $status, not 3"; cat "$WORK/err1.txt"; exit 1; }
grep -q "^blzwahl: blz.idd (in der Datenbank aus BLZ_DATABASE): Ein-/Ausgabefehler (Status 30): Verbindung zum Datenbankserver verloren" "$WORK/err1.txt" ||
  { echo "FAILED: standard error:"; cat "$WORK/err1.txt"; exit 1; }
# The C caller's second call cannot open the directory either.
wait_for 2 "Datenbankserver nicht erreichbar"
keys 2 Enter
wait_for 2 "Dateifehler 30 bei Datei blz"
keys 2 Enter
wait_file "$WORK/status2.txt"
grep -q "^call 1: - | result -1$" "$WORK/calls.txt" &&
  grep -q "^call 2: - | result -1$" "$WORK/calls.txt" ||
  { echo "FAILED: C caller:"; cat "$WORK/calls.txt"; exit 1; }

"$PG_SCRIPT" restart "$own"
run_in 3 "'$BLZWAHL'; echo \$? > status3.txt; sleep 60"
wait_for 3 "10020010  Bank 10"
keys 3 End
wait_for 3 "50010060  Postbank"
keys 3 Escape
wait_file "$WORK/status3.txt"
echo "server gone ok"
