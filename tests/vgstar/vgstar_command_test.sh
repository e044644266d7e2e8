#!/bin/sh
# The vgstar command: answers, exit codes, UTF-8 arguments, field widths.
# Usage: vgstar_command_test.sh PATH_TO_VGSTAR
vgstar=$1
failures=0

expect() {  # expect EXIT OUTPUT ARGS...
  want_rc=$1 want_out=$2
  shift 2
  out=$("$vgstar" "$@" 2>/dev/null)
  rc=$?
  if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ]; then
    echo "vgstar $*: got exit $rc, output '$out'; want $want_rc, '$want_out'"
    failures=$((failures + 1))
  fi
}

expect 0 J '3704*' '37040044KOELN'
expect 1 N '*KOELN*' '10000000BERLIN'
expect 0 J 'M?NCHEN' 'MÜNCHEN'          # Ü is one character (0x9A)
expect 0 J 'MÜNCHEN' 'MÜNCHEN'
expect 1 N 'MÜNCHEN' 'MUENCHEN'
# Longer arguments are cut to 20 and 80 characters, as the fields are.
expect 0 J '12345678901234567890XYZ' '12345678901234567890'
expect 1 N '*B' "$(printf 'A%.0s' $(seq 80))B"
expect 0 J '*A' "$(printf 'A%.0s' $(seq 80))B"
# Bad usage and characters without a code page 437 form.
expect 2 '' 'only-one'
expect 2 '' a b c
expect 2 '' '€*' 'x'
expect 2 '' '*' 'Łódź'

msg=$("$vgstar" '*' 'Ł' 2>&1 >/dev/null)
case $msg in
  *Codepage*) ;;
  *) echo "no German message for a character without CP437 form: '$msg'"
     failures=$((failures + 1)) ;;
esac

[ "$failures" = 0 ]
