#!/usr/bin/env bash
# While the window is too small to show the list, keys do nothing: Enter
# does not choose the bank nobody can see, Ins and F9 open no form; Esc
# still ends the program, without a choice.
#   small_window_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"

printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06dA000000000\r\n' \
  37040044 Commerzbank Koeln "Commerzbank Koeln" 1 > "$WORK/edition.txt"
(cd "$WORK" && "$BLZWAHL" import edition.txt >/dev/null)

start_tmux small
run_in 1 "bank=\$('$BLZWAHL'); echo \$? > status.txt; printf '%s' \"\$bank\" > out.txt; sleep 30"
wait_for 1 "37040044  Commerzbank Koeln"
tmux -L "$SOCKET" resize-window -t main:1 -x 60 -y 20
wait_for 1 "Das Fenster ist zu klein."
keys 1 Enter IC F9 M-a Enter
keys 1 Escape
wait_file "$WORK/status.txt"
[ "$(cat "$WORK/status.txt")" = 1 ] || { echo "FAILED: status $(cat "$WORK/status.txt")"; exit 1; }
[ ! -s "$WORK/out.txt" ] || { echo "FAILED: handed over '$(cat "$WORK/out.txt")'"; exit 1; }
echo "small window ok"
