#!/usr/bin/env bash
# The search as a user types it in a real terminal: an IBAN in lower case
# with spaces, a name with an umlaut, a BIC, a wrong IBAN, the search on
# with Shift+F9 to its end; each hit chosen with Enter, so that what the
# highlight stood on comes out. Then `blzwahl find` on the same directory.
#   search_entries_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"

# One line of the Bundesbank edition (ISO-8859-1, 168 characters).
office() {  # sort code, feature, name, place, short name, BIC, number
  printf '%-8s%s%-58s50447%-35s%-27s     %-11s09%06dA000000000\r\n' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$7"
}
# Between the two banks in Köln a page and more of others, so that the
# search on moves the page and the screen shows when it is done.
{
  office 10011001 1 "N26 Bank" Berlin "N26 Bank Berlin" NTSBDEB1XXX 1
  office 13000000 1 "Deutsche Bundesbank" Rostock "BBk Rostock" MARKDEF1130 5
  office 15050500 1 "Sparkasse Vorpommern" Greifswald "Spk Vorpommern" \
    NOLADE21GRW 6
  office 15050500 2 "Sparkasse Vorpommern" Lubmin "Spk Vorpommern" "" 7
  office 20000000 1 "Deutsche Bundesbank" Hamburg "BBk Hamburg" MARKDEF1200 8
  office 37040044 1 Commerzbank "K$(printf '\xf6')ln" \
    "Commerzbank K$(printf '\xf6')ln" COBADEFFXXX 2
  office 37040044 2 Commerzbank Bonn "Commerzbank Bonn" "" 3
  for i in $(seq 10 24); do
    office "370450$i" 1 "Volksbank $i" Siegburg "Volksbank $i" "" "$i"
  done
  office 37050198 1 "Sparkasse K$(printf '\xf6')lnBonn" "K$(printf '\xf6')ln" \
    "Sparkasse K$(printf '\xf6')lnBonn" COLSDE33XXX 4
} > "$WORK/edition.txt"
(cd "$WORK" && "$BLZWAHL" import edition.txt > /dev/null)

start_tmux entries
failed=0
n=0
# chooses ENTRY [TEXT]: a session that searches for ENTRY; with TEXT, then
# searches on with Shift+F9 until TEXT is on the screen; chooses the
# highlighted bank with Enter and answers E. Leaves the sort code and short
# text the command printed in $chosen.
chooses() {
  n=$((n + 1))
  run_in "$n" "cd '$WORK' && '$BLZWAHL' > out-$n 2> err-$n; echo \$? > status-$n; sleep 30"
  wait_for "$n" "Bankleitzahlen"
  keys "$n" F9; wait_for "$n" "Suchbegriff"
  type_text "$n" "$1"; keys "$n" Enter
  wait_gone "$n" "Suchbegriff"
  if [ $# -gt 1 ]; then
    keys "$n" S-F9
    wait_for "$n" "$2"
  fi
  keys "$n" Enter; wait_for "$n" "Auftraggeberbank"
  type_text "$n" e
  wait_file "$WORK/status-$n"
  chosen=$(cut -f 1,2 "$WORK/out-$n")
}
expect() {  # what, got, expected
  [ "$2" = "$3" ] || { echo "FAILED ($1): got '$2', expected '$3'" >&2; failed=1; }
}
koeln=$(printf 'K\xc3\xb6ln')
chooses "de89 3704 0044 0532 0130 00"
expect "IBAN" "$chosen" "$(printf '37040044\tCommerzbank Bonn')"
chooses "*KOELN*" "37050198  Sparkasse"
expect "pattern, search on" "$chosen" "$(printf '37050198\tSparkasse %sBonn' "$koeln")"
chooses "Sparkasse $koeln"
expect "name" "$chosen" "$(printf '37050198\tSparkasse %sBonn' "$koeln")"
chooses COBADEFF
expect "BIC" "$chosen" "$(printf '37040044\tCommerzbank %s' "$koeln")"
chooses n26
expect "n26" "$chosen" "$(printf '10011001\tN26 Bank Berlin')"
chooses "37040044 K$(printf '\xc3\xb6')ln"
expect "sort code and place" "$chosen" "$(printf '37040044\tCommerzbank %s' "$koeln")"

# A wrong IBAN says so and moves nothing; the search on ends with a message
# and the list where it was.
n=$((n + 1))
run_in "$n" "cd '$WORK' && '$BLZWAHL' > /dev/null; sleep 30"
wait_for "$n" "Bankleitzahlen"
keys "$n" F9; wait_for "$n" "Suchbegriff"
type_text "$n" "DE88 3704 0044 0532 0130 00"; keys "$n" Enter
wait_for "$n" "Die Prüfziffern der IBAN stimmen nicht: bitte prüfen."
keys "$n" Enter; wait_gone "$n" "Prüfziffern"
keys "$n" F9; wait_for "$n" "Suchbegriff"
type_text "$n" "*KOELN*"; keys "$n" Enter; wait_gone "$n" "Suchbegriff"
keys "$n" S-F9; wait_for "$n" "37050198  Sparkasse"
keys "$n" S-F9
wait_for "$n" 'Kein weiterer Treffer für "*KOELN*"; die Liste bleibt.'
keys "$n" Enter; wait_gone "$n" "Kein weiterer"
screen "$n" | grep -qF "37050198  Sparkasse" ||
  { echo "FAILED: the list moved after the last hit" >&2; failed=1; }
keys "$n" Escape

# find: every bank an entry finds, tab-separated; 1 when none; a wrong IBAN
# said on standard error; a missing directory neither found nor created.
cd "$WORK"
got=$("$BLZWAHL" find DE89 3704 0044 0532 0130 00)
expect "find IBAN" "$got" "$(printf '37040044\tCommerzbank Bonn\tBONN\t\n37040044\tCommerzbank %s\tKOELN\tCOBADEFFXXX' "$koeln")"
expect "find name" "$("$BLZWAHL" find "sparkasse k$(printf '\xc3\xb6')ln" | cut -f 1)" 37050198
rc=0; "$BLZWAHL" find Raiffeisenbank > none.out 2>&1 || rc=$?
expect "find none" "$rc:$(cat none.out)" "1:"
# Eight characters of a BIC: every office of the bank in that place.
expect "find BIC of 8" "$("$BLZWAHL" find MARKDEF1 | cut -f 1,4)" \
  "$(printf '13000000\tMARKDEF1130\n20000000\tMARKDEF1200')"
expect "find BIC of 11" "$("$BLZWAHL" find markdef1200 | cut -f 1)" 20000000
# The place the list shows, alone or after the sort code as it shows them.
expect "find place" "$("$BLZWAHL" find Lubmin | cut -f 1,3)" \
  "$(printf '15050500\tLUBMIN')"
expect "find sort code and place" "$("$BLZWAHL" find "37040044 KOELN" | cut -f 1,3)" \
  "$(printf '37040044\tKOELN')"
# Nothing to search for, empty or blank: said, status 2.
for blank in "" "   "; do
  rc=0; "$BLZWAHL" find "$blank" > blank.out 2> blank.err || rc=$?
  expect "find '$blank'" "$rc:$(cat blank.out):$(grep -c Suchbegriff blank.err)" "2::1"
done
rc=0; "$BLZWAHL" find DE88370400440532013000 > wrong.out 2> wrong.err || rc=$?
expect "find wrong IBAN" "$rc:$(cat wrong.out):$(cat wrong.err)" \
  "1::blzwahl find: Die Prüfziffern der IBAN stimmen nicht: bitte prüfen."
mkdir nothing
rc=0; "$BLZWAHL" --dir nothing find n26 > /dev/null 2> nothing.err || rc=$?
expect "find without a directory" "$rc" 3
[ ! -e nothing/blz.idd ] || { echo "FAILED: find created blz.idd" >&2; failed=1; }
grep -qF "nothing/blz.idd: Datei nicht vorhanden (Status 35)" nothing.err ||
  { echo "FAILED: find without a directory said '$(cat nothing.err)'" >&2; failed=1; }

[ $failed = 0 ] && echo "search entries ok"
exit $failed
