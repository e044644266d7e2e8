#!/usr/bin/env bash
# What the commands say when the directory's database cannot be used: the
# server's reason, as export and the list give it, naming where the
# connection string came from (--database or BLZ_DATABASE), never a file in
# the current folder. And the first use of an empty database leaves no
# error in the server's log.
#   database_messages_test.sh BLZWAHL
set -u
BLZWAHL=$1
# shellcheck disable=SC1091
. "$(dirname "$0")/../support/pg_lib.sh"
pg_use_server
work=$(mktemp -d /tmp/blz-dbmsg.XXXXXX)
trap 'rm -rf "$work"; pg_cleanup' EXIT
cd "$work" || exit 1
failures=0
pg_make_database messages
good=$PG_CONNINFO
base="host=127.0.0.1 port=$PG_PORT user=$PG_ADMIN"

# expect STATUS STDERR-TEXT COMMAND...: the status, STDERR-TEXT on standard
# error, and no word of the current folder there.
expect() {
  local status=$1 text=$2; shift 2
  "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! grep -qF -- "$text" err.txt; } ||
     grep -qF "$work" err.txt; then
    echo "FAILED: $(printf '%q ' "$@")-> status $got (expected $status); stderr:" >&2
    cat err.txt >&2
    failures=$((failures + 1))
  fi
}

# find fails as a list that cannot start (3), export as an export (4).
for command in "find 37040044" export; do
  if [ "$command" = export ]; then status=4 prefix="blzwahl export:"; else status=3 prefix="blzwahl:"; fi
  from_env="$prefix blz.idd (in der Datenbank aus BLZ_DATABASE)"
  from_option="$prefix blz.idd (in der Datenbank aus --database)"
  # shellcheck disable=SC2086
  BLZ_DATABASE="$base dbname=postgres password=x" expect $status \
    "$from_env: keine Berechtigung (Status 37): Die Verbindungsangabe der Datenbank enthält ein Passwort" \
    "$BLZWAHL" $command
  # shellcheck disable=SC2086
  BLZ_DATABASE="$base dbname=nirgends_$$" expect $status \
    "$from_env: Ein-/Ausgabefehler (Status 30): Datenbank nicht vorhanden" \
    "$BLZWAHL" $command
  # shellcheck disable=SC2086
  expect $status "$from_option: Ein-/Ausgabefehler (Status 30): Datenbankserver nicht erreichbar" \
    "$BLZWAHL" --database "host=127.0.0.1 port=1 user=$PG_ADMIN dbname=x" $command
done
from_env="blzwahl: blz.idd (in der Datenbank aus BLZ_DATABASE)"

# The first use of a new database: no "relation ... does not exist" in the
# server's log (the catalog is looked for before it is asked).
log="$BLZ_TEST_PG/server.log"
before=$(grep -c 'relation "blz_isam_files" does not exist' "$log")
BLZ_DATABASE=$good expect 3 "$from_env: Datei nicht vorhanden (Status 35)" \
  "$BLZWAHL" find 37040044
BLZ_DATABASE=$good expect 0 "" "$BLZWAHL" export
BLZ_DATABASE=$good expect 1 "" "$BLZWAHL" find 37040044
after=$(grep -c 'relation "blz_isam_files" does not exist' "$log")
[ "$after" -eq "$before" ] ||
  { echo "FAILED: the first use left errors in the server's log" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "database messages ok"
