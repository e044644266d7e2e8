#!/usr/bin/env bash
# End-to-end test of formdlg.so in a real terminal (tmux): the demo program
# shows a form; we type into its field, press F-keys and Alt-keys, click
# its button with raw SGR pointer bytes, and read the screen back. After the
# program ends, by Esc or by SIGTERM, the terminal's settings must be what
# they were. Runs once per terminal type. Exit 77 (skipped) without tmux.
set -u
demo=$1
command -v tmux >/dev/null || { echo "tmux missing: skipped"; exit 77; }

socket="blz-formslib-$$-$RANDOM"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
work=$(mktemp -d)
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$term]: $*"; tm capture-pane -p -t e2e 2>/dev/null | sed 's/^/  | /'; failures=$((failures + 1)); }

# Waits up to 5 s until screen row $1 contains $2.
wait_row() {
  for _ in $(seq 50); do
    tm capture-pane -p -t e2e | sed -n "${1}p" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}

wait_file() {
  for _ in $(seq 50); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Starts the demo in a fresh 80 x 25 pane with TERM=$term.
start() {
  rm -f "$work"/*
  tm kill-session -t e2e 2>/dev/null
  tm new-session -d -x 80 -y 25 -s e2e \
    "stty -g > $work/before; TERM=$term $demo $work/pid > $work/out; stty -g > $work/after; sleep 600"
  wait_row 3 "Demo-Maske für Tests" || fail "the form did not appear"
}

settings_back() {
  wait_file "$work/after" || { fail "no settings after the end"; return; }
  cmp -s "$work/before" "$work/after" || fail "terminal settings changed: $(cat "$work/before") -> $(cat "$work/after")"
}

for term in xterm-256color tmux-256color screen-256color linux; do
  start
  tm send-keys -t e2e -l "Müller"
  wait_row 5 "Name:  Müller" || fail "typed text not in the field"
  tm send-keys -t e2e F3
  wait_row 25 "Ende: 00 Taste 010 Zeiger 0000 Wert Müller" || fail "F3 not reported"
  tm send-keys -t e2e Home Delete
  tm send-keys -t e2e M-x
  wait_row 25 "Ende: 00 Taste 043 Zeiger 0000 Wert üller" || fail "Home/Del/Alt+X not reported"
  tm send-keys -t e2e F10
  wait_row 25 "Taste 017" || fail "F10 not reported"
  # Press and release on the button " F3 Ändern " (row 8, column 12).
  tm send-keys -t e2e -H 1b 5b 3c 30 3b 31 32 3b 38 4d
  tm send-keys -t e2e -H 1b 5b 3c 30 3b 31 32 3b 38 6d
  wait_row 25 "Ende: 11 Taste 000 Zeiger 0812 Wert üller Feld #F3 losgelassen" ||
    fail "button click not reported"
  tm send-keys -t e2e Escape
  settings_back
  grep -qx "üller" "$work/out" || fail "stdout holds '$(cat "$work/out")', not the value"

  # Killed with SIGTERM in the middle of an entry.
  start
  tm send-keys -t e2e -l "abc"
  wait_row 5 "Name:  abc" || fail "typed text not in the field"
  kill -TERM "$(cat "$work/pid")"
  settings_back
done

# A terminal smaller than 80 x 24 shows a notice until it is resized; at
# 80 x 24 the message line (row 25) is the terminal's last row.
term=xterm-256color
rm -f "$work"/*
tm kill-session -t e2e 2>/dev/null
tm new-session -d -x 70 -y 20 -s e2e "TERM=$term $demo $work/pid > $work/out; sleep 600"
shown() { for _ in $(seq 50); do tm capture-pane -p -t e2e | grep -qF -- "$1" && return 0; sleep 0.1; done; return 1; }
shown "Das Fenster ist zu klein." || fail "no notice on a 70 x 20 terminal"
tm resize-window -t e2e -x 80 -y 24
shown "Demo-Maske für Tests" || fail "the form did not appear after the resize to 80 x 24"
tm send-keys -t e2e F3
wait_row 24 "Ende: 00 Taste 010" || fail "the message line is not the last row at 80 x 24"
tm send-keys -t e2e Escape

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
