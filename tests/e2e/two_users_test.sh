#!/usr/bin/env bash
# Two sessions on one "blz.idd": F3 on the same bank in both; the second
# sees "Datensatz gesperrt" until the first is done. With "postgres", the
# directory is in a database on the tests' server, reached over TCP, and
# nothing is written in the folder the sessions run in.
#   two_users_test.sh BLZWAHL [postgres]
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"
[ "${2:-}" = postgres ] && on_postgres twousers

start_tmux twousers
run_in 1 "'$BLZWAHL' > out1.txt; sleep 30"
[ -n "${BLZ_DATABASE:-}" ] || first_start 1 n
wait_for 1 "Bankleitzahlen"
keys 1 IC; wait_for 1 "Bankverbindung"
type_text 1 50010060; keys 1 Down; type_text 1 "Postbank"; keys 1 Tab
wait_for 1 "50010060  Postbank"

run_in 2 "'$BLZWAHL' > out2.txt; sleep 30"
wait_for 2 "50010060  Postbank"

keys 1 F3; wait_for 1 "Bankverbindung"
keys 2 F3; wait_for 2 "Datensatz gesperrt"
if screen 2 | grep -q "Bankverbindung"; then echo "FAILED: form shown"; exit 1; fi
keys 2 Enter; wait_gone 2 "Datensatz gesperrt"
keys 1 Escape
# The first user's lock is gone once its form is.
wait_gone 1 "Bankverbindung"
keys 2 F3; wait_for 2 "Bankverbindung"
keys 2 Escape Escape; keys 1 Escape
if [ "${2:-}" = postgres ]; then
  leftover=$(ls "$WORK" | grep -v '^out[12]\.txt$' || true)
  [ -z "$leftover" ] || { echo "FAILED: written in the folder: $leftover"; exit 1; }
fi
echo "two users ok"
