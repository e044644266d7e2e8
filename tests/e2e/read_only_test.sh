#!/usr/bin/env bash
# A directory the user may read but not change: "blz.idd" read-only, or in
# a folder the user cannot write. The list, the search, the choice and the
# export work; F3, Ins, F6 and Del each show one message and change
# nothing; import refuses with status 4. (As root, the command runs as
# "nobody", since root may write anything.)
#   read_only_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"
trap 'chmod -R u+w "$WORK" 2>/dev/null; finish' EXIT

as_reader=""
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "setpriv missing: skipped"; exit 77; }
  as_reader="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chmod 755 "$WORK"
fi
printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06dA000000000\r\n' \
  37040044 Commerzbank Koeln "Commerzbank Koeln" 1 > "$WORK/edition.txt"
chmod 644 "$WORK/edition.txt"
for name in file folder; do
  mkdir "$WORK/$name" "$WORK/results-$name"
  (cd "$WORK/$name" && "$BLZWAHL" import ../edition.txt >/dev/null)
  [ -z "$as_reader" ] || chown -R 65534:65534 "$WORK/$name"
  cp "$WORK/$name/blz.idd" "$WORK/results-$name/blz.idd.before"
done
chmod 444 "$WORK/file/blz.idd"
chmod 555 "$WORK/folder"

start_tmux readonly
failed=0
n=0
for name in file folder; do
  n=$((n + 1))
  r="$WORK/results-$name"
  run_in "$n" "cd '$WORK/$name' && $as_reader '$BLZWAHL' > '$r/out' 2> '$r/err'; echo \$? > '$r/status'; sleep 30"
  wait_for "$n" "37040044  Commerzbank Koeln"
  for key in F3 IC F6 DC; do
    keys "$n" "$key"
    wait_for "$n" "Das Verzeichnis ist schreibgeschützt: es lässt sich nur lesen, nicht ändern."
    keys "$n" Enter
    wait_gone "$n" "schreibgeschützt"
  done
  keys "$n" F9; wait_for "$n" "Suchbegriff"
  type_text "$n" "*KOELN*"; keys "$n" Enter
  wait_gone "$n" "Suchbegriff"
  keys "$n" Enter; wait_for "$n" "Auftraggeberbank"
  type_text "$n" e
  wait_file "$r/status"
  problem=""
  [ "$(cat "$r/status")" = 0 ] || problem="status $(cat "$r/status")"
  [ "$(cat "$r/out")" = "$(printf '37040044\tCommerzbank Koeln\tE')" ] ||
    problem="$problem; chose '$(cat "$r/out")'"
  cmp -s "$WORK/$name/blz.idd" "$r/blz.idd.before" || problem="$problem; blz.idd changed"
  screen "$n" | grep -qF "Bankverbindung" && problem="$problem; a form opened"

  (cd "$WORK/$name" && $as_reader "$BLZWAHL" export > "$r/export" 2> "$r/export.err") ||
    problem="$problem; export failed: $(cat "$r/export.err")"
  grep -q '^00000001;37040044;KOELN;' "$r/export" || problem="$problem; export holds '$(cat "$r/export")'"
  rc=0
  (cd "$WORK/$name" && $as_reader "$BLZWAHL" import ../edition.txt > "$r/import" 2> "$r/import.err") || rc=$?
  [ "$rc" = 4 ] || problem="$problem; import status $rc"
  grep -qxF "blzwahl import: $WORK/$name/blz.idd: Das Verzeichnis ist schreibgeschützt: es lässt sich nur lesen, nicht ändern." \
    "$r/import.err" || problem="$problem; import said '$(cat "$r/import.err")'"
  cmp -s "$WORK/$name/blz.idd" "$r/blz.idd.before" || problem="$problem; blz.idd changed by import"
  if [ -n "$problem" ]; then
    echo "FAILED (read-only $name): $problem" >&2
    failed=1
  fi
done
# An empty directory this user can only read: the notice does not offer Einfg.
mkdir "$WORK/empty"
run_in 3 "cd '$WORK/empty' && '$BLZWAHL' > /dev/null; sleep 30"
first_start 3 n
wait_for 3 "Keine Banken: Einfg erfasst eine"
keys 3 Escape
wait_gone 3 "Keine Banken"
[ -z "$as_reader" ] || chown -R 65534:65534 "$WORK/empty"
chmod 444 "$WORK/empty/blz.idd"
run_in 4 "cd '$WORK/empty' && $as_reader '$BLZWAHL' > /dev/null; sleep 30"
if ! wait_for 4 "Keine Banken: das Verzeichnis ist leer und schreibgeschützt"; then
  echo "FAILED (read-only empty): $(screen 4 | tail -1)" >&2
  failed=1
fi
keys 4 Escape
[ "$failed" = 0 ] || exit 1
echo "read-only directory ok"
