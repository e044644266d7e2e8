#!/usr/bin/env bash
# The C caller (linked against blzwahl.so): two calls in one run.
#   c_caller_test.sh C_CALLER
set -eu
CALLER=$1
. "$(dirname "$0")/tmux_lib.sh"

start_tmux ccaller
run_in 1 "'$CALLER' 2> calls.txt; echo \$? > status.txt; sleep 30"
wait_for 1 "Bankleitzahlen"
keys 1 IC; wait_for 1 "Bankverbindung"
type_text 1 10020030; keys 1 Down; type_text 1 "Berliner Bank"; keys 1 Tab
wait_for 1 "10020030  Berliner Bank"
keys 1 Enter; wait_for 1 "Auftraggeberbank"
keys 1 M-e
wait_for 1 "10020030  Berliner Bank"
keys 1 Escape
wait_file "$WORK/status.txt"
cat "$WORK/calls.txt"
grep -q "call 1: 10020030 | Berliner Bank  *| E | result 0" "$WORK/calls.txt"
grep -q "call 2: - | result" "$WORK/calls.txt"
echo "c caller ok"
