#!/usr/bin/env bash
# Import and export with the directory in a PostgreSQL database give what
# they give with the files: a first import, the next edition (changed,
# deleted and new banks), the same edition again; the summaries and the
# exported CSV byte for byte as with "blz.idd". Nothing is written in the
# folder the command runs in. Then the Bundesbank's December 2022 edition
# (DECEMBER, shipped in data/). A directory moved into a database with copy
# is updated there as in its folder.
#   transfer_postgres_test.sh BLZWAHL DECEMBER
set -u
BLZWAHL=$1 DECEMBER=$2
# shellcheck disable=SC1091
. "$(dirname "$0")/../support/pg_lib.sh"
pg_use_server
work=$(mktemp -d /tmp/blz-transfer-pg.XXXXXX)
trap 'rm -rf "$work"; pg_cleanup' EXIT
mkdir "$work/files" "$work/db"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# One line of an edition (ISO-8859-1, 168 characters, CRLF).
line() {  # BLZ NAME PLACE RECORD-ID CHANGE
  printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06d%s000000000\r\n' \
    "$1" "$2" "$3" "$2 $3" "$4" "$5"
}
# K\xf6ln, M\xfcnchen: umlauts the import spells out in the search key.
for i in $(seq 1 400); do
  line $((10000000 + i * 7)) "Bank $i" "$(printf 'K\xf6ln')" "$i" U
done >"$work/first.txt"
for i in $(seq 1 400); do
  case $((i % 10)) in
    3) line $((10000000 + i * 7)) "Bank $i neu" "$(printf 'M\xfcnchen')" "$i" M ;;
    7) line $((10000000 + i * 7)) "Bank $i" "$(printf 'K\xf6ln')" "$i" D ;;
    *) line $((10000000 + i * 7)) "Bank $i" "$(printf 'K\xf6ln')" "$i" U ;;
  esac
done >"$work/next.txt"
for i in $(seq 401 450); do
  line $((20000000 + i)) "Bank $i" Berlin "$i" A
done >>"$work/next.txt"

[ -f "$DECEMBER" ] || { echo "FAILED: no edition $DECEMBER" >&2; exit 1; }
editions=("$work/first.txt" "$work/next.txt" "$work/next.txt" "$DECEMBER")

pg_make_database transfer
n=0
for edition in "${editions[@]}"; do
  n=$((n + 1))
  (cd "$work/files" && "$BLZWAHL" import "$edition") >"$work/files.$n.sum" 2>&1 ||
    fail "import $n into the files"
  (cd "$work/db" && "$BLZWAHL" --database "$PG_CONNINFO" import "$edition") \
    >"$work/db.$n.sum" 2>&1 || fail "import $n into the database"
  (cd "$work/files" && "$BLZWAHL" export) >"$work/files.$n.csv" ||
    fail "export $n of the files"
  (cd "$work/db" && BLZ_DATABASE=$PG_CONNINFO "$BLZWAHL" export) \
    >"$work/db.$n.csv" || fail "export $n of the database"
  cmp -s "$work/files.$n.sum" "$work/db.$n.sum" ||
    { fail "import $n: summaries differ"; diff "$work/files.$n.sum" "$work/db.$n.sum" >&2; }
  cmp -s "$work/files.$n.csv" "$work/db.$n.csv" ||
    { fail "export $n differs"; diff "$work/files.$n.csv" "$work/db.$n.csv" | head >&2; }
  [ "$(wc -l <"$work/db.$n.csv")" -gt 1 ] || fail "export $n is empty"
done
leftover=$(ls -A "$work/db")
[ -z "$leftover" ] || fail "written in the folder: $leftover"

# A directory in files moved into an empty database with copy: the next
# edition then updates it there as it updates the files.
mkdir "$work/moved"
(cd "$work/moved" && "$BLZWAHL" import "$work/first.txt") >/dev/null 2>&1 ||
  fail "import into the folder to move"
pg_make_database copy
"$BLZWAHL" --database "$PG_CONNINFO" copy "$work/moved" >"$work/copy.out" 2>&1 ||
  { fail "copy"; cat "$work/copy.out" >&2; }
grep -q "400 Banken, 400 Eintr" "$work/copy.out" || fail "copy says: $(cat "$work/copy.out")"
# Once only: into a directory that is not empty, nothing.
"$BLZWAHL" --database "$PG_CONNINFO" copy "$work/moved" >/dev/null 2>"$work/again.err"
[ $? = 4 ] && grep -q "nicht leer" "$work/again.err" || fail "a second copy: $(cat "$work/again.err")"
(cd "$work/moved" && "$BLZWAHL" import "$work/next.txt") >"$work/moved.sum" 2>&1
(cd "$work/db" && "$BLZWAHL" --database "$PG_CONNINFO" import "$work/next.txt") \
  >"$work/copied.sum" 2>&1
cmp -s "$work/moved.sum" "$work/copied.sum" ||
  { fail "update after copy: summaries differ"; diff "$work/moved.sum" "$work/copied.sum" >&2; }
(cd "$work/moved" && "$BLZWAHL" export) >"$work/moved.csv"
"$BLZWAHL" --database "$PG_CONNINFO" export >"$work/copied.csv"
cmp -s "$work/moved.csv" "$work/copied.csv" || fail "export after copy differs"
# What the command says when the database cannot be used: the status, the
# server's reason, and never a password.
expect_failure() {  # STATUS TEXT COMMAND...
  local status=$1 text=$2; shift 2
  "$@" >/dev/null 2>"$work/err.txt"
  local got=$?
  if [ $got != "$status" ] || ! grep -qF -- "$text" "$work/err.txt" ||
     grep -q geheim "$work/err.txt"; then
    fail "$* -> status $got: $(cat "$work/err.txt")"
  fi
}
expect_failure 4 "Datenbankserver nicht erreichbar" \
  "$BLZWAHL" --database "host=127.0.0.1 port=1 dbname=x" export
expect_failure 4 "(Status 37): Anmeldung beim Datenbankserver abgelehnt" \
  "$BLZWAHL" --database "host=127.0.0.1 port=$PG_PORT user=blz_rejected dbname=postgres" export
expect_failure 2 "~/.pgpass" "$BLZWAHL" --database "dbname=x password=geheim" export
expect_failure 4 "~/.pgpass" env BLZ_DATABASE="dbname=x password=geheim" "$BLZWAHL" export
expect_failure 4 "Datenbankserver nicht erreichbar" \
  "$BLZWAHL" --database "host=127.0.0.1 port=1 dbname=x" import "$work/first.txt"

[ $failures = 0 ] && echo "transfer on PostgreSQL ok"
[ $failures = 0 ]
