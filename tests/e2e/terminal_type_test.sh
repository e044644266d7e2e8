#!/usr/bin/env bash
# Terminal types without a usable description. The command refuses them at
# once, before it touches the terminal or the folder: status 3, a German
# notice on standard error naming the type, nothing on standard output, the
# terminal's settings as they were. A type beginning with "xterm-" gets
# xterm-256color instead, with a one-line notice. A C caller's calls end at
# once, handing nothing over.
#   terminal_type_test.sh BLZWAHL C_CALLER
set -eu
BLZWAHL=$1
CALLER=$2
. "$(dirname "$0")/tmux_lib.sh"

long=$(printf 'x%.0s' $(seq 300))
# name | how TERM is set | what stderr must say
cases=(
  "unset|env -u TERM|TERM ist nicht gesetzt"
  "empty|env TERM=|TERM ist nicht gesetzt"
  "unknown|env TERM=bogus|Terminaltyp \"bogus\" ist hier unbekannt"
  "missing|env TERM=ghostty|Terminaltyp \"ghostty\" ist hier unbekannt"
  "long|env TERM=$long|Terminaltyp \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""
  "path|env TERM=../../etc/xterm|Terminaltyp \"../../etc/xterm\" ist hier unbekannt"
  "dumb|env TERM=dumb|kann den Cursor nicht setzen"
  "control|env TERM=\$(printf 'a\\033b')|Terminaltyp \"a\\x1Bb\" ist hier unbekannt"
)

start_tmux termtype
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  IFS='|' read -r name setting _ <<<"$c"
  mkdir "$WORK/$name"
  run_in "$n" "cd '$WORK/$name' && stty -g > before && $setting '$BLZWAHL' > out 2> err; echo \$? > status; stty -g > after; sleep 30"
done
n=0
failed=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  IFS='|' read -r name _ says <<<"$c"
  d="$WORK/$name"
  wait_file "$d/status" || { failed=1; continue; }
  wait_file "$d/after" || { failed=1; continue; }
  problem=""
  [ "$(cat "$d/status")" = 3 ] || problem="status $(cat "$d/status")"
  { grep -q "^blzwahl: Terminaltyp" "$d/err" && grep -qF -- "$says" "$d/err"; } || problem="$problem; stderr '$(cat "$d/err")'"
  [ "$(wc -l < "$d/err")" = 1 ] || problem="$problem; more than one line on stderr"
  [ ! -s "$d/out" ] || problem="$problem; stdout '$(cat "$d/out")'"
  cmp -s "$d/before" "$d/after" || problem="$problem; terminal settings changed"
  [ ! -e "$d/blz.idd" ] || problem="$problem; blz.idd created"
  if [ -n "$problem" ]; then
    echo "FAILED ($name): $problem" >&2
    failed=1
  fi
done

# A newer xterm-like terminal whose entry is not installed: xterm-256color
# stands in, the list works.
run_in 20 "env TERM=xterm-ghostty '$BLZWAHL' 2> standin.err; echo \$? > standin.status; sleep 30"
first_start 20 n
wait_for 20 "Bankleitzahlen"
keys 20 Escape
wait_file "$WORK/standin.status"
[ "$(cat "$WORK/standin.status")" = 1 ] || { echo "FAILED: stand-in status $(cat "$WORK/standin.status")" >&2; failed=1; }
grep -qxF 'blzwahl: Terminaltyp "xterm-ghostty" hat hier keine Terminalbeschreibung (terminfo); es wird xterm-256color verwendet.' \
  "$WORK/standin.err" || { echo "FAILED: stand-in notice '$(cat "$WORK/standin.err")'" >&2; failed=1; }

# A C caller: both calls end at once, without a choice; the library says
# why once.
run_in 21 "env TERM=bogus '$CALLER' 2> caller.err; echo \$? > caller.status; sleep 30"
wait_file "$WORK/caller.status"
grep -q "call 1: - | result" "$WORK/caller.err" &&
  grep -q "call 2: - | result" "$WORK/caller.err" ||
  { echo "FAILED: caller said '$(cat "$WORK/caller.err")'" >&2; failed=1; }
[ "$(grep -c 'Terminaltyp "bogus" ist hier unbekannt' "$WORK/caller.err")" = 1 ] ||
  { echo "FAILED: caller's notice '$(cat "$WORK/caller.err")'" >&2; failed=1; }

[ "$failed" = 0 ] || exit 1
echo "terminal types ok"
