#!/usr/bin/env bash
# Account checks where users meet them, on the December 2022 edition: the
# command (one account, an IBAN, a file), the IBAN, the search field in a
# real terminal, a C caller and a GnuCOBOL caller of blzkonto.so; then an
# update whose edition deletes a sort code, after which the check names its
# successor.
#   account_check_test.sh BLZWAHL C_CALLER COBOL_SOURCE PROGRAM_FOLDER
#                         DECEMBER [postgres]
set -eu
BLZWAHL=$1 C_CALLER=$2 COBOL_SOURCE=$3 PROG=$4 DECEMBER=$5
. "$(dirname "$0")/tmux_lib.sh"
[ "${6:-}" = postgres ] && on_postgres accounts
failed=0
fail() { echo "FAILED: $*"; failed=1; }
cd "$WORK"
"$BLZWAHL" import "$DECEMBER" > /dev/null

# expect STATUS TEXT COMMAND...: the command's exit status and a text its
# output (standard output and error) holds.
expect() {
  local want=$1 text=$2 got=0 out
  shift 2
  out=$("$@" 2>&1) || got=$?
  [ "$got" = "$want" ] || fail "$* exited $got, expected $want: $out"
  grep -qF -- "$text" <<<"$out" || fail "$* said [$out], expected [$text]"
}

# Commerzbank Köln (method 13) and its IBAN from the banks' own papers.
expect 0 "0532013000: gültig (Methode 13), IBAN DE89 3704 0044 0532 0130 00" \
  "$BLZWAHL" check 37040044 532013000
expect 1 "ungültig: Prüfziffer falsch (Methode 13)" \
  "$BLZWAHL" check 370 400 44 532113000
expect 0 "gültig" "$BLZWAHL" check DE89 3704 0044 0532 0130 00
expect 1 "Prüfziffern der IBAN stimmen nicht" "$BLZWAHL" check DE88370400440532013000
expect 0 "DE89 3704 0044 0532 0130 00" "$BLZWAHL" iban 37040044 532013000
expect 1 "ungültig" "$BLZWAHL" iban 37040044 532113000
expect 1 "Bankleitzahl unbekannt" "$BLZWAHL" check 99999999 1
expect 2 "Bankleitzahl hat 8 Ziffern" "$BLZWAHL" check 3704004 1
printf '37040044 532013000\nDE89370400440532013000\n37040044 532113000\nkaputt\n' > accounts.txt
"$BLZWAHL" check --file accounts.txt > results.txt && fail "check --file: exit 0 with wrong accounts"
cut -f 1-4 results.txt > codes.txt
printf '37040044\t0532013000\t00\tDE89370400440532013000\n37040044\t0532013000\t00\tDE89370400440532013000\n37040044\t0532113000\t10\t\n\t\t30\t\n' |
  cmp -s - codes.txt || { fail "check --file gave:"; cat results.txt; }

# The C and the GnuCOBOL caller in their own loops.
out=$(printf '37040044 532013000\n37040044 532113000\n' | "$C_CALLER") && fail "C caller: exit 0"
grep -q "^37040044 532013000  00 DE89370400440532013000" <<<"$out" || fail "C caller: $out"
grep -q "^37040044 532113000  10 " <<<"$out" || fail "C caller: $out"
if command -v cobc > /dev/null; then
  cobc -x "$COBOL_SOURCE" -o cobol_account_check
  out=$(LD_PRELOAD="${BLZ_FOREIGN_HOST_PRELOAD:-}" COB_LIBRARY_PATH="$PROG" ./cobol_account_check)
  grep -q "^37040044 0532013000 00 DE89370400440532013000 rc +000000000" <<<"$out" ||
    fail "COBOL caller: $out"
  grep -q "^37040044 0532113000 10  .* rc +000000001" <<<"$out" || fail "COBOL caller: $out"
else
  echo "cobc missing: the COBOL caller not tried"
fi

# The search field: the list moves to the bank and the message line says.
start_tmux accounts
run_in 1 "cd '$WORK' && '$BLZWAHL'; sleep 30"
wait_for 1 "Bankleitzahlen"
keys 1 F9
wait_for 1 "Suchbegriff"
type_text 1 "37040044 532113000"
keys 1 Enter
wait_for 1 "Konto 0532113000: ung"
screen 1 | grep -q "37040044" || fail "the list did not move to 37040044"
keys 1 Enter Escape

# The update: the next edition announces that 37040044 is deleted
# (Bankleitzahllöschung 1, position 160) and names 37080040 as its
# successor (positions 161-168).
LC_ALL=C sed -E '/^37040044/ s/^(.{159}).{9}/\1137080040/' "$DECEMBER" > next.txt
"$BLZWAHL" import next.txt > /dev/null
expect 1 "Bankleitzahl gelöscht, Nachfolger 37080040" "$BLZWAHL" check 37040044 532013000
expect 1 "gelöscht" "$BLZWAHL" iban 37040044 532013000

[ $failed = 0 ] && echo "account checks ok"
exit $failed
