#!/usr/bin/env bash
# A primary server and its streaming standby (pg_basebackup -R); the
# programs name both (host=a,b target_session_attrs=read-write). Two lists
# are open when the primary stops and the standby is promoted: both page
# on after one notice, on the new primary. A change whose record lock went
# with the old primary is refused and not written; one made on the new
# primary is seen by the other list, and so is its lock. The first use of
# the new database left no error in the server's log.
#   failover_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"
# shellcheck disable=SC1091
. "$(dirname "$0")/../support/pg_lib.sh"
pg_use_server
primary="$BLZ_TEST_PG/primary-e2e-$$"
standby="$BLZ_TEST_PG/standby-e2e-$$"
stop_both() {
  "$PG_SCRIPT" stop "$standby" >/dev/null 2>&1; rm -rf "$standby"
  "$PG_SCRIPT" stop "$primary" >/dev/null 2>&1; rm -rf "$primary"
  finish
}
trap stop_both EXIT
"$PG_SCRIPT" start "$primary" >/dev/null
"$PG_SCRIPT" standby "$primary" "$standby" >/dev/null
port_of() { (. "$1/env" && echo "$PG_PORT"); }
on() {  # on CLUSTER SQL: one value
  (. "$1/env" && "$PG_BIN/psql" -X -At -h "$PG_SOCKET" -p "$PG_PORT" -U "$PG_ADMIN" \
    -d postgres -c "$2")
}
export BLZ_DATABASE="host=127.0.0.1,127.0.0.1 port=$(port_of "$primary"),$(port_of "$standby") user=$PG_ADMIN dbname=postgres target_session_attrs=read-write"

for i in $(seq 10 21); do
  printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06dA000000000\r\n' \
    "100200$i" "Bank $i" Berlin "Bank $i Berlin" "$i"
done > "$WORK/edition.txt"
(cd "$WORK" && "$BLZWAHL" import edition.txt >/dev/null)
if grep -q "ERROR" "$primary/server.log"; then
  echo "FAILED: the first use left errors in the server's log:"; grep ERROR "$primary/server.log"; exit 1
fi
# The standby has replayed the import.
lsn=$(on "$primary" "SELECT pg_current_wal_lsn()")
for _ in $(seq 300); do
  [ "$(on "$standby" "SELECT pg_last_wal_replay_lsn() >= '$lsn'")" = t ] && break
  sleep 0.1
done

start_tmux failover
run_in 1 "'$BLZWAHL'; echo \$? > status1.txt; sleep 60"
run_in 2 "'$BLZWAHL'; echo \$? > status2.txt; sleep 60"
wait_for 1 "10020010  Bank 10"
wait_for 2 "10020010  Bank 10"
# The second list has the first bank in its form (and its lock) when the
# primary goes.
keys 2 F3; wait_for 2 "Bankverbindung"
keys 2 Down; type_text 2 "Alt"

"$PG_SCRIPT" halt "$primary"
"$PG_SCRIPT" promote "$standby"

keys 1 PgDn
wait_for 1 "Verbindung zum Datenbankserver war unterbrochen: neu verbunden"
wait_for 1 "10020020  Bank 20"
# The change under the lost lock: refused, not written; the list goes on.
keys 2 Tab
wait_for 2 "Sperre mit der Verbindung zum Datenbankserver verloren"
keys 2 Enter
wait_for 2 "Dateifehler 30 bei Datei blz"
keys 2 Enter
wait_for 2 "10020010  Bank 10 "
screen 2 | grep -q "Alt" && { echo "FAILED: written without its lock"; screen 2; exit 1; }

# The first list changes the first bank on the new primary (typed over
# its short text); the second
# meets its lock, then sees the change.
keys 1 Home; wait_for 1 "10020010  Bank 10"
keys 1 F3; wait_for 1 "Bankverbindung"
keys 1 Down; type_text 1 "Neu"
keys 2 F3
wait_for 2 "Datensatz gesperrt"
keys 2 Enter
keys 1 Tab
wait_for 1 "10020010  Neuk 10"
keys 2 PgDn; wait_for 2 "10020020  Bank 20"
keys 2 Home
wait_for 2 "10020010  Neuk 10"
[ "$(on "$standby" "SELECT count(*) FROM blz_isam_records_1 WHERE position('Neuk 10' in convert_from(data, 'LATIN1')) > 0")" = 1 ] ||
  { echo "FAILED: the change is not on the new primary"; exit 1; }

keys 1 Escape; keys 2 Escape
wait_file "$WORK/status1.txt"; wait_file "$WORK/status2.txt"
[ "$(cat "$WORK/status1.txt")" = 1 ] && [ "$(cat "$WORK/status2.txt")" = 1 ] ||
  { echo "FAILED: statuses $(cat "$WORK/status1.txt") $(cat "$WORK/status2.txt")"; exit 1; }
echo "failover ok"
