# For shell tests on the tests' PostgreSQL server (the CTest fixture
# "postgres", found through BLZ_TEST_PG):
#
#   pg_use_server             reads the server's place; skips (77) when the
#                             test was started without one
#   pg_make_database NAME     a database of its own, dropped at pg_cleanup;
#                             its connection string (TCP) in PG_CONNINFO
#   pg_cleanup                drops the databases made
#   psql_admin ARGS...        psql as the server's superuser
set -u
PG_DATABASES=""

pg_use_server() {
  if [ -z "${BLZ_TEST_PG:-}" ] || [ -f "$BLZ_TEST_PG/skipped" ]; then
    echo "no PostgreSQL test server (BLZ_TEST_PG): skipped"
    exit 77
  fi
  # shellcheck disable=SC1091
  . "$BLZ_TEST_PG/env" || { echo "FAILED: no server in $BLZ_TEST_PG" >&2; exit 1; }
}

psql_admin() {
  "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PG_SOCKET" -p "$PG_PORT" \
    -U "$PG_ADMIN" "$@"
}

pg_make_database() {
  local name="e2e_$1_$$"
  psql_admin -d postgres -c "CREATE DATABASE $name TEMPLATE template0" >/dev/null ||
    { echo "FAILED: no database $name" >&2; exit 1; }
  PG_DATABASES="$PG_DATABASES $name"
  PG_CONNINFO="host=127.0.0.1 port=$PG_PORT user=$PG_ADMIN dbname=$name"
}

pg_cleanup() {
  local name
  for name in $PG_DATABASES; do
    psql_admin -d postgres -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" \
      >/dev/null 2>&1
  done
  PG_DATABASES=""
}
