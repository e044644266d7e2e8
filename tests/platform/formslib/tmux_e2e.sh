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

# The server ends with its last session, and a session started on its
# socket while it ends fails ("server exited unexpectedly"). A session that
# only waits keeps it for the whole test; each run of the demo gets a
# session of its own beside it.
tm new-session -d -s keep "sleep 100000" || { echo "tmux server did not start"; exit 1; }
runs=0
session=""

fail() { echo "FAIL [$term]: $*"; tm capture-pane -p -t "$session" 2>/dev/null | sed 's/^/  | /'; failures=$((failures + 1)); }

# Waits (up to 30 s) until screen row $1 contains $2.
wait_row() {
  for _ in $(seq 300); do
    tm capture-pane -p -t "$session" | sed -n "${1}p" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}

# Waits (up to 30 s) until the screen contains $1.
shown() {
  for _ in $(seq 300); do
    tm capture-pane -p -t "$session" | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

wait_file() {
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Ends the last run's session and starts $3 in a new one of $1 x $2.
new_session() {
  [ -n "$session" ] && tm kill-session -t "$session" 2>/dev/null
  runs=$((runs + 1))
  session="e2e$runs"
  rm -f "$work"/*
  tm new-session -d -x "$1" -y "$2" -s "$session" "$3"
}

# Starts the demo in a fresh 80 x 25 pane with TERM=$term.
start() {
  new_session 80 25 \
    "stty -g > $work/before; TERM=$term $demo $work/pid > $work/out; stty -g > $work/after; sleep 600"
  wait_row 3 "Demo-Maske für Tests" || fail "the form did not appear"
}

settings_back() {
  wait_file "$work/after" || { fail "no settings after the end"; return; }
  cmp -s "$work/before" "$work/after" || fail "terminal settings changed: $(cat "$work/before") -> $(cat "$work/after")"
}

for term in xterm-256color tmux-256color screen-256color linux; do
  start
  tm send-keys -t "$session" -l "Müller"
  wait_row 5 "Name:  Müller" || fail "typed text not in the field"
  tm send-keys -t "$session" F3
  wait_row 25 "Ende: 00 Taste 010 Zeiger 0000 Wert Müller" || fail "F3 not reported"
  tm send-keys -t "$session" Home Delete
  tm send-keys -t "$session" M-x
  wait_row 25 "Ende: 00 Taste 043 Zeiger 0000 Wert üller" || fail "Home/Del/Alt+X not reported"
  tm send-keys -t "$session" F10
  wait_row 25 "Taste 017" || fail "F10 not reported"
  # Press and release on the button " F3 Ändern " (row 8, column 12).
  tm send-keys -t "$session" -H 1b 5b 3c 30 3b 31 32 3b 38 4d
  tm send-keys -t "$session" -H 1b 5b 3c 30 3b 31 32 3b 38 6d
  wait_row 25 "Ende: 11 Taste 000 Zeiger 0812 Wert üller Feld #F3 losgelassen" ||
    fail "button click not reported"
  # What the updates left on the screen, colours and all, is what a whole
  # new drawing shows (a resize draws everything again).
  tm capture-pane -e -p -t "$session" > "$work/updated"
  tm resize-window -t "$session" -x 81 -y 25
  wait_row 25 "losgelassen"
  tm resize-window -t "$session" -x 80 -y 25
  sleep 0.3
  tm capture-pane -e -p -t "$session" > "$work/redrawn"
  cmp -s "$work/updated" "$work/redrawn" ||
    fail "the updated screen differs from the redrawn one: $(diff "$work/updated" "$work/redrawn" | head -5)"
  tm send-keys -t "$session" Escape
  settings_back
  grep -qx "üller" "$work/out" || fail "stdout holds '$(cat "$work/out")', not the value"

  # Killed with SIGTERM in the middle of an entry.
  start
  tm send-keys -t "$session" -l "abc"
  wait_row 5 "Name:  abc" || fail "typed text not in the field"
  kill -TERM "$(cat "$work/pid")"
  settings_back
done

# Ctrl+Z in a shell: the terminal is given back while the program is
# stopped; after fg the screen is there again at once and keys work.
term=xterm-256color
new_session 80 25 "bash --norc --noprofile -i"
shown "bash" || fail "no shell prompt"
tm send-keys -t "$session" -l "stty -g > $work/before; TERM=$term $demo $work/pid > $work/out; stty -g > $work/after"
tm send-keys -t "$session" Enter
wait_row 3 "Demo-Maske für Tests" || fail "the form did not appear"
tm send-keys -t "$session" -l "ab"
wait_row 5 "Name:  ab" || fail "typed text not in the field"
tm send-keys -t "$session" C-z
shown "Stopped" || fail "Ctrl+Z did not stop the program"
tm capture-pane -p -t "$session" | grep -qF "Demo-Maske" && fail "the form stayed on the screen while stopped"
tm send-keys -t "$session" -l "fg"
tm send-keys -t "$session" Enter
wait_row 3 "Demo-Maske für Tests" || fail "the form did not come back after fg"
wait_row 5 "Name:  ab" || fail "the field's text did not come back after fg"
tm send-keys -t "$session" -l "c"
tm send-keys -t "$session" F3
wait_row 25 "Ende: 00 Taste 010 Zeiger 0000 Wert abc" || fail "keys after fg not taken"
tm send-keys -t "$session" Escape
settings_back

# A terminal smaller than 80 x 24 shows a notice until it is resized; at
# 80 x 24 the message line (row 25) is the terminal's last row.
term=xterm-256color
new_session 70 20 "TERM=$term $demo $work/pid > $work/out; sleep 600"
shown "Das Fenster ist zu klein." || fail "no notice on a 70 x 20 terminal"
tm resize-window -t "$session" -x 80 -y 24
shown "Demo-Maske für Tests" || fail "the form did not appear after the resize to 80 x 24"
tm send-keys -t "$session" F3
wait_row 24 "Ende: 00 Taste 010" || fail "the message line is not the last row at 80 x 24"
tm send-keys -t "$session" Escape

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
