#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, in a folder of the build
# tree:
#
#   pg_cluster.sh start DIR   initdb into DIR/data, start the server on a
#                             free TCP port of 127.0.0.1 and a private unix
#                             socket folder; DIR/env tells the tests where
#   pg_cluster.sh stop DIR    stop it and remove it
#   pg_cluster.sh restart DIR start a stopped cluster again (same port)
#   pg_cluster.sh halt DIR    stop it, keeping its data
#   pg_cluster.sh standby PRIMARY DIR
#                             a streaming standby of the running cluster
#                             PRIMARY (pg_basebackup -R) in DIR, started on
#                             a port of its own; stop, halt and restart as
#                             for any cluster
#   pg_cluster.sh promote DIR the standby in DIR takes changes from now on
#
# DIR/env holds shell assignments: PG_PORT, PG_SOCKET (the socket folder),
# PG_ADMIN (the superuser, who may log in without a password from this
# machine), PG_BIN, PG_SCRIPT (this script). Roles for the login tests: blz_pw (password "geheim",
# asked for over TCP) and blz_rejected (always refused over TCP).
#
# As root the server runs as the system user postgres (or blzpgtest, made
# when there is no postgres user): a server never runs as root. Without the
# server binaries the start ends with 77 (skipped) and leaves DIR/skipped,
# so that the tests that need it skip as well; unless run as root, where
# scripts/deps.sh installs them and their absence is a failure.
set -euo pipefail

action=${1:?start, stop, restart or halt}
dir=${2:?the cluster folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

server_user=""
if [ "$(id -u)" -eq 0 ]; then
  if id postgres >/dev/null 2>&1; then
    server_user=postgres
  else
    id blzpgtest >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin blzpgtest
    server_user=blzpgtest
  fi
fi

# Runs a server command as the server's user.
as_server() {
  if [ -n "$server_user" ]; then
    runuser -u "$server_user" -- "$@"
  else
    "$@"
  fi
}

find_bin() {
  local candidate
  if command -v pg_config >/dev/null 2>&1; then
    candidate=$(pg_config --bindir 2>/dev/null || true)
    [ -x "$candidate/initdb" ] && { echo "$candidate"; return; }
  fi
  for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$candidate/initdb" ] && { echo "$candidate"; return; }
  done
  candidate=$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/x)")
  [ -x "$candidate/initdb" ] && echo "$candidate"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# start_on_a_free_port WHAT: starts the server of $dir (binaries $bin,
# socket folder $socket) on a free TCP port of 127.0.0.1, written to
# $dir/env with the rest of what a test needs; sets $port. Ends the script
# when no port would do, with WHAT and the server's logs.
start_on_a_free_port() {
  local _
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    cat >"$dir/env" <<EOF
PG_PORT=$port
PG_SOCKET=$socket
PG_ADMIN=blz_admin
PG_BIN=$bin
PG_SCRIPT=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
EOF
    start_server 2>>"$dir/start.log" && return 0
  done
  echo "$1 did not start:" >&2
  cat "$dir/start.log" "$dir/server.log" >&2 2>/dev/null || true
  exit 1
}

start_server() {
  # shellcheck disable=SC1091
  . "$dir/env"
  as_server "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $PG_PORT" start >/dev/null
}

case "$action" in
  start)
    bin=$(find_bin)
    rm -f "$dir/skipped"
    if [ -z "$bin" ]; then
      echo "PostgreSQL server binaries (initdb) not found" >&2
      [ "$(id -u)" -eq 0 ] && exit 1
      # The tests that need the server skip too (pg_test_database.h).
      echo "no PostgreSQL server binaries" >"$dir/skipped"
      exit 77
    fi
    if [ -f "$dir/env" ]; then "$0" stop "$dir" || true; fi
    rm -rf "$dir/data"
    mkdir -p "$dir/data"
    socket=$(mktemp -d /tmp/blz-pg.XXXXXX)
    if [ -n "$server_user" ]; then
      chown "$server_user" "$dir" "$dir/data" "$socket"
      if ! runuser -u "$server_user" -- test -w "$dir/data"; then
        echo "$dir is not reachable for the user $server_user" >&2
        exit 1
      fi
    fi
    as_server "$bin/initdb" -D "$dir/data" -U blz_admin --auth=trust \
      --no-locale -E UTF8 --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # Logins over TCP: blz_pw by password, blz_rejected never, everyone
    # else trusted (this machine only).
    cat >"$dir/data/pg_hba.conf" <<EOF
local all all trust
local replication all trust
host replication all 127.0.0.1/32 trust
host all blz_pw 127.0.0.1/32 scram-sha-256
host all blz_rejected 127.0.0.1/32 reject
host all all 127.0.0.1/32 trust
EOF
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$socket'
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
    [ -n "$server_user" ] && chown -R "$server_user" "$dir/data"
    start_on_a_free_port "the test server"
    "$bin/psql" -X -q -h "$socket" -p "$port" -U blz_admin -d postgres \
      -v ON_ERROR_STOP=1 <<EOF
CREATE ROLE blz_pw LOGIN PASSWORD 'geheim';
CREATE ROLE blz_rejected LOGIN;
EOF
    ;;
  standby)
    primary=$dir
    dir=${3:?the folder of the standby}
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # shellcheck disable=SC1091
    . "$primary/env"
    bin=$PG_BIN
    primary_port=$PG_PORT
    primary_socket=$PG_SOCKET
    if [ -f "$dir/env" ]; then "$0" stop "$dir" || true; fi
    rm -rf "$dir/data"
    socket=$(mktemp -d /tmp/blz-pg.XXXXXX)
    if [ -n "$server_user" ]; then chown "$server_user" "$dir" "$socket"; fi
    as_server "$bin/pg_basebackup" -h "$primary_socket" -p "$primary_port" \
      -U blz_admin -D "$dir/data" -R -X stream --no-sync \
      >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
    # Its own socket folder (the settings came with the copy).
    echo "unix_socket_directories = '$socket'" >>"$dir/data/postgresql.conf"
    [ -n "$server_user" ] && chown -R "$server_user" "$dir/data"
    start_on_a_free_port "the standby"
    ;;
  promote)
    # shellcheck disable=SC1091
    . "$dir/env"
    as_server "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 60 promote >/dev/null
    ;;
  restart)
    start_server
    ;;
  halt)
    # shellcheck disable=SC1091
    . "$dir/env"
    as_server "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  stop)
    [ -f "$dir/env" ] || exit 0
    # shellcheck disable=SC1091
    . "$dir/env"
    if [ -f "$dir/data/postmaster.pid" ]; then
      as_server "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop \
        >/dev/null 2>&1 || true
    fi
    rm -rf "$dir/data" "$PG_SOCKET" "$dir/env"
    ;;
  *)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
