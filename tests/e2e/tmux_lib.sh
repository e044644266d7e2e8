# Helpers for the end-to-end tests: the program in a real terminal inside
# a private tmux server (its own socket, so tests never meet).
#
#   start_tmux NAME          server and first window 80x25 (in $WORK)
#   run_in WINDOW COMMAND    a new window running COMMAND
#   keys WINDOW KEY...       tmux send-keys
#   screen WINDOW            the window's text
#   wait_for WINDOW TEXT     until TEXT is on the screen (fails after 30 s)
#   wait_gone WINDOW TEXT    until TEXT is no longer on it (fails after 30 s)
#   first_start WINDOW ANSWER  the command's question on a folder without
#                            "blz.idd" (fill it from the shipped edition?),
#                            answered: "n" starts the list empty, "" fills it
#   program_pid WINDOW PATH  the process of the program PATH in the window
#   on_postgres NAME         (before start_tmux) the program's directory in
#                            a database of its own on the tests' server
#   finish                   kills the server, removes $WORK (and drops the
#                            database)
set -u
command -v tmux >/dev/null 2>&1 || { echo "tmux missing: skipped"; exit 77; }

WORK=$(mktemp -d /tmp/blz-e2e.XXXXXX)
SOCKET=""

on_postgres() {
  # shellcheck disable=SC1091
  . "$(dirname "${BASH_SOURCE[0]}")/../support/pg_lib.sh"
  pg_use_server
  pg_make_database "$1"
  export BLZ_DATABASE=$PG_CONNINFO
}

start_tmux() {
  SOCKET="blz-e2e-$1-$$"
  tmux -L "$SOCKET" -f /dev/null new-session -d -s main -x 80 -y 25 -c "$WORK"
  tmux -L "$SOCKET" set-option -g default-terminal xterm-256color >/dev/null
  tmux -L "$SOCKET" set-option -g escape-time 0 >/dev/null
}

run_in() {
  tmux -L "$SOCKET" new-window -d -t "main:$1" -c "$WORK" "$2"
}

keys() {
  local w=$1; shift
  for k in "$@"; do
    tmux -L "$SOCKET" send-keys -t "main:$w" "$k"
    sleep 0.15
  done
}

type_text() {
  tmux -L "$SOCKET" send-keys -t "main:$1" -l "$2"
  sleep 0.2
}

screen() { tmux -L "$SOCKET" capture-pane -p -t "main:$1" 2>/dev/null; }

wait_for() {
  local w=$1 text=$2
  for _ in $(seq 300); do
    screen "$w" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  echo "FAILED: \"$text\" not on window $w. Screen:" >&2
  screen "$w" >&2
  return 1
}

wait_gone() {
  local w=$1 text=$2
  for _ in $(seq 300); do
    screen "$w" | grep -qF -- "$text" || return 0
    sleep 0.1
  done
  echo "FAILED: \"$text\" still on window $w. Screen:" >&2
  screen "$w" >&2
  return 1
}

first_start() {
  wait_for "$1" "Bundesbank vom" || return 1
  wait_for "$1" "[J/n]" || return 1
  [ -z "$2" ] || type_text "$1" "$2"
  keys "$1" Enter
}

program_pid() {
  local pids exe p
  pids=$(tmux -L "$SOCKET" display-message -p -t "main:$1" '#{pane_pid}')
  exe=$(readlink -f "$2")
  # The window's processes, breadth first: the shell, then its children.
  while [ -n "$pids" ]; do
    local next=""
    for p in $pids; do
      [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$exe" ] && { echo "$p"; return 0; }
      next="$next $(cat /proc/"$p"/task/*/children 2>/dev/null)"
    done
    pids=$(echo $next)
  done
  return 1
}

wait_file() {
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  echo "FAILED: $1 not written" >&2
  return 1
}

finish() {
  [ -n "$SOCKET" ] && tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
  if declare -F pg_cleanup >/dev/null; then pg_cleanup; fi
}
trap finish EXIT
