#!/usr/bin/env bash
# A "blz.idd" that is not a directory file, one of no bytes or one (never
# left by the program, which makes a new file whole), or a symbolic link
# planted in its place: the command writes the file error to standard error
# as one line, the file's path, what the status means and the status (and
# for a damaged file what to do), and ends with status 3; the file, or the
# one the link points to, is left as it was. `find` says the same.
#   damaged_file_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"

start_tmux damaged
check() {  # NAME STATUS MEANING [AFTER]
  rm -f "$WORK/status.txt"
  run_in "$1" "'$BLZWAHL' 2> err-$1.txt; echo \$? > status.txt; sleep 30"
  wait_file "$WORK/status.txt"
  [ "$(cat "$WORK/status.txt")" = 3 ] || { echo "FAILED $1: status $(cat "$WORK/status.txt")"; exit 1; }
  [ "$(cat "$WORK/err-$1.txt")" = "blzwahl: $WORK/blz.idd: $3 (Status $2)${4:-}" ] ||
    { echo "FAILED $1: stderr holds '$(cat "$WORK/err-$1.txt")'"; exit 1; }
}

printf 'kein Verzeichnis\n' > "$WORK/blz.idd"
check 1 9A "keine Bank-Datei"
[ "$(cat "$WORK/blz.idd")" = "kein Verzeichnis" ] || { echo "FAILED: blz.idd changed"; exit 1; }

advice=". Bitte aus einer Sicherung zurückholen; was lesbar ist, gibt blzwahl export aus."
for bytes in 0 1; do
  head -c "$bytes" /dev/zero > "$WORK/blz.idd"
  check "$((3 + bytes))" 9B "Datei beschädigt" "$advice"
  said=$(cd "$WORK" && "$BLZWAHL" find 37040044 2>&1) || true
  [ "$said" = "blzwahl: $WORK/blz.idd: Datei beschädigt (Status 9B)$advice" ] ||
    { echo "FAILED find on $bytes bytes: '$said'"; exit 1; }
  [ "$(stat -c %s "$WORK/blz.idd")" = "$bytes" ] || { echo "FAILED: blz.idd of $bytes bytes changed"; exit 1; }
done

rm "$WORK/blz.idd"
printf 'fremde Datei\n' > "$WORK/fremd"
ln -s fremd "$WORK/blz.idd"
check 5 9L "symbolischer Verweis statt einer Datei, aus Sicherheitsgründen nicht benutzt"
[ "$(cat "$WORK/fremd")" = "fremde Datei" ] || { echo "FAILED: the link's target changed"; exit 1; }
echo "damaged file ok"
