#!/usr/bin/env bash
# The command's start failures, each before anything is drawn or created:
# program parts missing or not loadable, the mask library missing or not a
# mask library, a variant the library does not hold. Each ends with its
# status (3, or 2 for the variant), says what and where on standard error,
# writes nothing to standard output, creates no "blz.idd" and leaves the
# terminal's settings as they were.
#   start_failures_test.sh BLZWAHL PROGRAM_DIR
set -eu
BLZWAHL=$1
PROGRAMS=$2
. "$(dirname "$0")/tmux_lib.sh"

mkdir "$WORK/empty" "$WORK/parts"
for f in blzwahl.so VGSTAR.so formghlp.dle; do ln -s "$PROGRAMS/$f" "$WORK/parts/$f"; done
printf 'kein Programm\n' > "$WORK/parts/formdlg.so"
printf 'keine Masken\n' > "$WORK/junk.frm"

# name | the command | status | what stderr must say
cases=(
  "nothing|env BLZ_PROGRAM_PATH=$WORK/empty:$WORK/none '$BLZWAHL'|3|blzwahl: blzwahl.so nicht gefunden (gesucht in: $WORK/empty, $WORK/none)."
  "formdlg|env BLZ_PROGRAM_PATH=$WORK/parts '$BLZWAHL'|3|blzwahl: $WORK/parts/formdlg.so: kein ladbares Programm (FORMDLG nicht ladbar!)."
  "nomasks|env BLZ_MASK_LIBRARY=$WORK/none/ueber.frm '$BLZWAHL'|3|blzwahl: Maskenbibliothek ueber.frm nicht gefunden (gesucht: $WORK/none/ueber.frm)."
  "junkmasks|env BLZ_MASK_LIBRARY=$WORK/junk.frm '$BLZWAHL'|3|blzwahl: $WORK/junk.frm: keine lesbare Maskenbibliothek (Status 9A)."
  "variant|'$BLZWAHL' --variant 7|2|blzwahl: Maskenvariante 7 gibt es nicht: $PROGRAMS/ueber.frm hat die Varianten 1, 2."
)

start_tmux startfail
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  IFS='|' read -r name command _ <<<"$c"
  mkdir "$WORK/$name"
  run_in "$n" "cd '$WORK/$name' && stty -g > before && $command > out 2> err; echo \$? > status; stty -g > after; sleep 30"
done
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name _ status says <<<"$c"
  d="$WORK/$name"
  wait_file "$d/after" || { failed=1; continue; }
  problem=""
  [ "$(cat "$d/status")" = "$status" ] || problem="status $(cat "$d/status")"
  [ "$(head -n 1 "$d/err")" = "$says" ] || problem="$problem; stderr '$(cat "$d/err")'"
  [ ! -s "$d/out" ] || problem="$problem; stdout '$(cat "$d/out")'"
  cmp -s "$d/before" "$d/after" || problem="$problem; terminal settings changed"
  [ ! -e "$d/blz.idd" ] || problem="$problem; blz.idd created"
  if [ -n "$problem" ]; then
    echo "FAILED ($name): $problem" >&2
    failed=1
  fi
done

# A directory on a server on a machine where libpq cannot be loaded (here
# the library hidden in a mount namespace of its own, which needs root):
# said with the package that brings it, before anything else is done.
lib=$(readlink -f "$(ldconfig -p | awk '/libpq\.so\.5 /{print $NF; exit}')")
if [ "$(id -u)" = 0 ] && [ -f "$lib" ] && unshare -m true 2>/dev/null; then
  d="$WORK/nolibpq"
  mkdir "$d"
  status=0
  (cd "$d" && unshare -m sh -c "mount --bind /dev/null '$lib' && exec '$BLZWAHL' --database dbname=blz") \
    > "$d/out" 2> "$d/err" || status=$?
  says="blzwahl: Die PostgreSQL-Bibliothek libpq.so.5 ist nicht ladbar (Paket libpq5): "
  if [ "$status" != 3 ] || [ "$(head -c ${#says} "$d/err")" != "$says" ] || [ -s "$d/out" ]; then
    echo "FAILED (nolibpq): status $status; stderr '$(cat "$d/err")'" >&2
    failed=1
  fi
else
  echo "no root or no mount namespaces: a missing libpq not tried"
fi
[ "$failed" = 0 ] || exit 1
echo "start failures ok"
