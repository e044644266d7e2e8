#!/usr/bin/env bash
# Daily use in a real terminal whose locale has no umlauts (LC_ALL=C): the
# letters spelled out, the delete question naming the place of one of two
# offices of a bank, a click in the list before a search, and F3 onto the
# key of the other office, which comes back to the form with the edits.
#   daily_use_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"

# One line of the Bundesbank edition (ISO-8859-1, 168 characters).
office() {  # sort code, feature, name, postcode, place, short name, BIC, number
  printf '%-8s%s%-58s%-5s%-35s%-27s     %-11s09%06dA000000000\r\n' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8"
}
koeln="K$(printf '\xf6')ln"
{
  office 10011001 1 "N26 Bank" 10117 Berlin "N26 Bank Berlin" NTSBDEB1XXX 1
  office 37040044 1 Commerzbank 50667 "$koeln" "Commerzbank $koeln" COBADEFFXXX 2
  office 37040044 2 Commerzbank 50668 "$koeln" "Commerzbank $koeln" "" 3
} > "$WORK/edition.txt"
(cd "$WORK" && "$BLZWAHL" import edition.txt > /dev/null)

start_tmux daily
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

run_in 1 "cd '$WORK' && LC_ALL=C '$BLZWAHL' > out.txt; echo \$? > status.txt; sleep 30"
wait_for 1 "Bankleitzahlen"
# Umlauts spelled out, the columns after them where they were.
wait_for 1 "37040044  Commerzbank Koeln"
screen 1 | grep -F "37040044  Commerzbank Koeln" | grep -q "  KOELN 50668" ||
  fail "the place left its column"
if screen 1 | grep -q "K?ln"; then fail "an umlaut shown as ?"; fi
screen 1 | grep -qF "Bild^   Bildv" || fail "the arrows of the buttons not shown"

# The delete question tells the two offices apart by their place.
keys 1 Down Down DC
wait_for 1 "Diese Bank wirklich loeschen?"
wait_for 1 "Ort / Schluessel KOELN 50668"
keys 1 Escape; wait_gone 1 "wirklich"

# A click in the list at column 31 of line 2 (row 7), then a search: the
# entry starts at its field's beginning. The press moves the highlight;
# the list clears keys typed ahead before each wait, so F9 is sent again
# until the search form is there.
line_2() { tmux -L "$SOCKET" capture-pane -e -p -t main:1 | sed -n 7p; }
keys 1 Home
before=$(line_2)
tmux -L "$SOCKET" send-keys -t main:1 -H 1b 5b 3c 30 3b 33 31 3b 37 4d
for _ in $(seq 300); do [ "$(line_2)" != "$before" ] && break; sleep 0.1; done
[ "$(line_2)" != "$before" ] || fail "the click did not move the highlight"
tmux -L "$SOCKET" send-keys -t main:1 -H 1b 5b 3c 30 3b 33 31 3b 37 6d
for _ in $(seq 15); do
  keys 1 F9
  for _ in $(seq 20); do screen 1 | grep -qF Suchbegriff && break 2; sleep 0.1; done
done
wait_for 1 "Suchbegriff"
type_text 1 zz; keys 1 Enter
wait_for 1 'Nicht gefunden: "zz".'
keys 1 Enter; wait_gone 1 "Nicht gefunden"

# F3 onto the other office's key: the notice, then the form with the edits.
keys 1 End F3; wait_for 1 "Bankverbindung"
keys 1 Down; type_text 1 "Filiale"
keys 1 Up Up; type_text 1 "KOELN 50667"; keys 1 Tab
wait_for 1 "Diese Bankleitzahl mit diesem"
keys 1 Enter
wait_for 1 "Bankverbindung"
wait_for 1 "Filiale"
wait_for 1 "KOELN 50667"
keys 1 Escape; wait_gone 1 "Bankverbindung"
keys 1 Escape
wait_file "$WORK/status.txt"
[ "$(cat "$WORK/status.txt")" = 1 ] || fail "status $(cat "$WORK/status.txt")"
got=$(cd "$WORK" && "$BLZWAHL" find 37040044 | cut -f 2,3)
[ "$got" = "$(printf 'Commerzbank K\xc3\xb6ln\tKOELN 50667\nCommerzbank K\xc3\xb6ln\tKOELN 50668')" ] ||
  fail "Esc in the form changed the directory: $got"

[ $failed = 0 ] && echo "daily use ok"
exit $failed
