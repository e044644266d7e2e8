#!/usr/bin/env bash
# The command's first start on a folder without "blz.idd": one question on
# the terminal, naming the folder and the shipped edition's date. An answer
# it does not know asks again; "NEIN" starts the list empty; Enter fills the directory from the edition
# (the list shows its first banks, a choice still reaches standard output,
# and the import's register is there for the next edition); a second start
# asks nothing. `import` without a file imports the edition, its date at
# the head of the summary, and again as an update. An installation without
# the edition asks nothing (the list starts empty), and `import` without a
# file says where it looked and writes nothing.
#   first_start_test.sh BLZWAHL PROGRAM_DIR
set -eu
BLZWAHL=$1 PROGRAMS=$2
. "$(dirname "$0")/tmux_lib.sh"
fail() { echo "FAILED: $*" >&2; exit 1; }
edition=bundesbank-blz-2022-12-22.txt

start_tmux firststart
mkdir "$WORK/new"
run_in 1 "cd new && bank=\$('$BLZWAHL'); echo \$? > status; printf '%s\n' \"\$bank\" > out; sleep 30"
wait_for 1 "Im Ordner $(cd "$WORK/new" && pwd -P) gibt es noch kein Verzeichnis \"blz.idd\"."
wait_for 1 "Mit der mitgelieferten Ausgabe der Bundesbank vom 22.12.2022 füllen? [J/n]"
type_text 1 vielleicht; keys 1 Enter
for _ in $(seq 300); do
  [ "$(screen 1 | grep -c 'J/n')" = 2 ] && break
  sleep 0.1
done
[ "$(screen 1 | grep -c 'J/n')" = 2 ] || fail "not asked again: $(screen 1)"
keys 1 Enter
wait_for 1 "10000000  BBk Berlin"
keys 1 Enter; wait_for 1 "Auftraggeber"
type_text 1 e
wait_file "$WORK/new/status"
[ "$(cat "$WORK/new/status")" = 0 ] || fail "the list ended with $(cat "$WORK/new/status")"
[ "$(cat "$WORK/new/out")" = "$(printf '10000000\tBBk Berlin\tE')" ] ||
  fail "chose '$(cat "$WORK/new/out")'"
# The fill is an import like any other: the next one finds every bank in
# its register.
"$BLZWAHL" --dir "$WORK/new" import > "$WORK/new.sum" 2>&1 &&
  grep -q "unverändert behalten: *14845$" "$WORK/new.sum" ||
  fail "no import register: $(cat "$WORK/new.sum")"
[ "$("$BLZWAHL" --dir "$WORK/new" export | wc -l)" = 14846 ] || fail "export of the filled directory"

# Once there, nothing is asked.
run_in 2 "cd new && '$BLZWAHL' > /dev/null; sleep 30"
wait_for 2 "10000000  BBk Berlin"
! screen 2 | grep -q 'J/n' || fail "asked again on a filled directory"
keys 2 Escape

# Declined in capitals: the list starts on an empty directory.
mkdir "$WORK/declined"
run_in 4 "cd declined && '$BLZWAHL' > /dev/null; echo \$? > status; sleep 30"
first_start 4 NEIN
wait_for 4 "Keine Banken: Einfg erfasst eine"
keys 4 Escape
wait_file "$WORK/declined/status"
[ "$("$BLZWAHL" --dir "$WORK/declined" export | wc -l)" = 1 ] || fail "declined, yet filled"

# import without a file.
mkdir "$WORK/imported"
"$BLZWAHL" --dir "$WORK/imported" import >"$WORK/first.sum" 2>&1 || fail "import: $(cat "$WORK/first.sum")"
[ "$(head -1 "$WORK/first.sum")" = "Mitgelieferte Ausgabe der Bundesbank vom 22.12.2022" ] ||
  fail "summary begins '$(head -1 "$WORK/first.sum")'"
grep -q "^Import von .*/$edition (ISO-8859-1)$" "$WORK/first.sum" &&
  grep -q "Zeilen gelesen: *14905$" "$WORK/first.sum" &&
  grep -q "neu angelegt: *14845$" "$WORK/first.sum" || fail "summary: $(cat "$WORK/first.sum")"
"$BLZWAHL" --dir "$WORK/imported" import >"$WORK/again.sum" 2>&1 || fail "import again: $(cat "$WORK/again.sum")"
grep -q "unverändert behalten: *14845$" "$WORK/again.sum" || fail "update: $(cat "$WORK/again.sum")"

# An installation without the edition: the build's programs copied as laid
# out, the edition left behind.
tree=$WORK/tree
programs_below=$(realpath --relative-to="$(dirname "$BLZWAHL")/.." "$PROGRAMS")
mkdir -p "$tree/bin" "$tree/$programs_below"
cp "$BLZWAHL" "$tree/bin/"
for f in "$PROGRAMS"/*; do
  [ "${f##*/}" = "$edition" ] || cp -r "$f" "$tree/$programs_below/"
done
mkdir "$WORK/bare" "$WORK/bare-list"
rc=0
"$tree/bin/blzwahl" --dir "$WORK/bare" import >"$WORK/bare.out" 2>"$WORK/bare.err" || rc=$?
[ "$rc" = 4 ] || fail "import without the edition ended with $rc"
grep -qF "blzwahl import: Die mitgelieferte Ausgabe der Bundesbank fehlt (gesucht: $tree/$programs_below/$edition, " \
  "$WORK/bare.err" || fail "import without the edition said '$(cat "$WORK/bare.err")'"
[ -z "$(ls -A "$WORK/bare")" ] || fail "import without the edition wrote $(ls -A "$WORK/bare")"
run_in 3 "cd bare-list && '$tree/bin/blzwahl' > /dev/null; echo \$? > status; sleep 30"
wait_for 3 "Keine Banken: Einfg erfasst eine"
! screen 3 | grep -q 'J/n' || fail "asked without the edition"
keys 3 Escape
wait_file "$WORK/bare-list/status"
echo "first start ok"
