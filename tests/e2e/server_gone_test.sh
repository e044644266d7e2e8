#!/usr/bin/env bash
# The database server goes away while the list is open: the dialog shows
# the server's reason and the file error, and the program ends as after a
# fatal file error, neither crashing nor hanging; a bank it was told was
# written is there once the server is back, and a new start works.
#   server_gone_test.sh BLZWAHL
set -eu
BLZWAHL=$1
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

start_tmux servergone
run_in 1 "'$BLZWAHL'; echo \$? > status1.txt; sleep 60"
wait_for 1 "Bankleitzahlen"
keys 1 IC; wait_for 1 "Bankverbindung"
type_text 1 50010060; keys 1 Down; type_text 1 "Postbank"; keys 1 Tab
wait_for 1 "50010060  Postbank"

"$PG_SCRIPT" halt "$own"
keys 1 End
wait_for 1 "Verbindung zum Datenbankserver verloren"
keys 1 Enter
wait_for 1 "Dateifehler 30 bei Datei blz"
keys 1 Enter
wait_file "$WORK/status1.txt"
status=$(cat "$WORK/status1.txt")
[ "$status" -lt 128 ] || { echo "FAILED: ended by signal ($status)"; exit 1; }

"$PG_SCRIPT" restart "$own"
run_in 2 "'$BLZWAHL'; echo \$? > status2.txt; sleep 60"
wait_for 2 "50010060  Postbank"
keys 2 Escape
wait_file "$WORK/status2.txt"
echo "server gone ok"
