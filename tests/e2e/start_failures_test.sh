#!/usr/bin/env bash
# The command's start failures, each before anything is drawn or created:
# program parts missing or not loadable, the mask library missing or not a
# mask library, a mask of the dialog missing or damaged, a variant the
# library does not hold; nothing taken from the current folder or a
# relative program folder. Each ends with its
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
# A library with one mask damaged (its form 255 columns wide), one without a
# mask of the dialog.
damaged() {
  cp "$PROGRAMS/ueber.frm" "$WORK/$1.frm"
  sqlite3 "$WORK/$1.frm" "$2 WHERE pk = CAST('satz-da!    ' AS BLOB)"
}
damaged damaged "UPDATE records SET data = CAST(substr(data, 1, 12) || x'05ff' || substr(data, 15) AS BLOB)"
damaged lacking "DELETE FROM records"
# Folders of the current folder that would be used if it were searched: all
# program parts, and a "ueber.frm" that is no mask library.
mkdir "$WORK/relative" "$WORK/planted"
for f in blzwahl.so VGSTAR.so formdlg.so formghlp.dle; do ln -s "$PROGRAMS/$f" "$WORK/relative/$f"; done
cp "$WORK/junk.frm" "$WORK/planted/ueber.frm"
# Beside the directory: a FIFO as its journal (an open would wait for
# ever), a folder as its lock file.
mkdir -p "$WORK/fifojournal" "$WORK/lockfolder/blz.idd.lck"
mkfifo "$WORK/fifojournal/blz.idd-journal"

# name | the command | status | what stderr must say
cases=(
  "nothing|env BLZ_PROGRAM_PATH=$WORK/empty:$WORK/none '$BLZWAHL'|3|blzwahl: blzwahl.so nicht gefunden (gesucht in: $WORK/empty, $WORK/none)."
  "formdlg|env BLZ_PROGRAM_PATH=$WORK/parts '$BLZWAHL'|3|blzwahl: $WORK/parts/formdlg.so: kein ladbares Programm (FORMDLG nicht ladbar!)."
  "nomasks|env BLZ_MASK_LIBRARY=$WORK/none/ueber.frm '$BLZWAHL'|3|blzwahl: Maskenbibliothek ueber.frm nicht gefunden (gesucht: $WORK/none/ueber.frm)."
  "junkmasks|env BLZ_MASK_LIBRARY=$WORK/junk.frm '$BLZWAHL'|3|blzwahl: $WORK/junk.frm: keine lesbare Maskenbibliothek (Status 9A)."
  "variant|'$BLZWAHL' --variant 7|2|blzwahl: Maskenvariante 7 gibt es nicht: $PROGRAMS/ueber.frm hat die Varianten 1, 2."
  "planted|'$BLZWAHL' --variant 7|2|blzwahl: Maskenvariante 7 gibt es nicht: $PROGRAMS/ueber.frm hat die Varianten 1, 2."
  "damagedmask|env BLZ_MASK_LIBRARY=$WORK/damaged.frm '$BLZWAHL'|3|blzwahl: $WORK/damaged.frm: Die Maske \"satz-da!\" ist beschädigt."
  "lackingmask|env BLZ_MASK_LIBRARY=$WORK/lacking.frm '$BLZWAHL' --variant 2|3|blzwahl: $WORK/lacking.frm: Die Maske \"satz-da!\" fehlt."
  "fifojournal|'$BLZWAHL'|3|blzwahl: $WORK/fifojournal/blz.idd-journal: keine gewöhnliche Datei (FIFO), aus Sicherheitsgründen nicht benutzt (Status 9L)"
  "lockfolder|'$BLZWAHL'|3|blzwahl: $WORK/lockfolder/blz.idd.lck: keine gewöhnliche Datei (Ordner), aus Sicherheitsgründen nicht benutzt (Status 9L)"
  "relative|env BLZ_PROGRAM_PATH=.:$WORK/empty '$BLZWAHL'|3|blzwahl: BLZ_PROGRAM_PATH: \".\" ist kein absoluter Ordner und wird übergangen."
)

start_tmux startfail
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  IFS='|' read -r name command _ <<<"$c"
  mkdir -p "$WORK/$name"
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
