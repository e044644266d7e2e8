#!/usr/bin/env bash
# The command without the dialog: its arguments in their GNU forms and the
# files import and export are given. Each case checks the exit status and
# what reached standard output and standard error.
#   command_files_test.sh BLZWAHL
set -u
BLZWAHL=$1
work=$(mktemp -d /tmp/blz-files.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# One line of a Bundesbank edition (168 characters, CRLF).
edition_line() {  # BLZ NAME PLACE RECORD-ID
  printf '%-8s1%-58s50447%-35s%-27s     COBADEFFXXX09%06dA000000000\r\n' \
    "$1" "$2" "$3" "$2 $3" "$4"
}

# expect STATUS STDERR-TEXT COMMAND...: the status, and STDERR-TEXT (when
# not empty) somewhere on standard error.
expect() {
  local status=$1 text=$2; shift 2
  "$@" >out.txt 2>err.txt
  local got=$?
  # No control byte but the line ends reaches standard error.
  if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! grep -qF -- "$text" err.txt; } ||
     LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' < err.txt); then
    echo "FAILED: $(printf '%q ' "$@")-> status $got (expected $status); stderr:" >&2
    cat -v err.txt >&2
    failures=$((failures + 1))
  fi
}

mkdir dir
edition_line 37040044 Commerzbank Koeln 1 > edition.txt

# A relative file name is taken from the current folder, also with --dir.
expect 0 "" "$BLZWAHL" --dir dir import edition.txt
[ -f dir/blz.idd ] || { echo "FAILED: no dir/blz.idd" >&2; failures=$((failures + 1)); }
# --dir=X as well as --dir X.
expect 0 "" "$BLZWAHL" --dir=dir export
grep -q '^00000001;37040044;KOELN;' out.txt ||
  { echo "FAILED: export holds '$(cat out.txt)'" >&2; failures=$((failures + 1)); }
# Anything after --help or --version is a slip; "--" ends the options.
expect 2 "blzwahl: --help steht allein" "$BLZWAHL" --help import
expect 2 "blzwahl: --version steht allein" "$BLZWAHL" --version x
expect 2 "Unbekannte Option --frob" "$BLZWAHL" --frob=1
expect 2 "braucht einen Ordner" "$BLZWAHL" --dir= export
cp edition.txt ./-edition.txt
expect 0 "" "$BLZWAHL" --dir dir import -- -edition.txt

# File errors as a command line tool tells them: program, path, the reason
# in German words, the file status where there is one.
expect 3 "blzwahl: nix: Ordner nicht erreichbar (nicht vorhanden)." "$BLZWAHL" --dir nix export
mkdir empty damaged
printf 'kein Verzeichnis\n' > damaged/blz.idd
expect 4 "blzwahl import: dir: ist ein Ordner, keine Datei" "$BLZWAHL" import dir
expect 4 "blzwahl import: nix.txt: nicht vorhanden" "$BLZWAHL" import nix.txt
expect 4 "blzwahl export: $work/empty/blz.idd: nicht vorhanden" "$BLZWAHL" --dir empty export
expect 4 "blzwahl export: $work/damaged/blz.idd: keine Bank-Datei (Status 9A)" \
  "$BLZWAHL" --dir damaged export
expect 4 "blzwahl import: $work/damaged/blz.idd: keine Bank-Datei (Status 9A)" \
  "$BLZWAHL" --dir damaged import edition.txt
[ "$(cat damaged/blz.idd)" = "kein Verzeichnis" ] ||
  { echo "FAILED: damaged/blz.idd changed" >&2; failures=$((failures + 1)); }

# Control bytes from outside are quoted escaped, never raw.
expect 2 'Unbekannte Option --\x1B[31m.' "$BLZWAHL" $'--\e[31m'
expect 2 'Unbekannter Befehl \x07.' "$BLZWAHL" $'\a'
expect 4 'blzwahl import: a\x01b: nicht vorhanden' "$BLZWAHL" import $'a\001b'
expect 4 'blzwahl import: \xFF: nicht vorhanden' "$BLZWAHL" import $'\xff'
edition_line 37040044 Commerzbank Koeln 2 | sed 's/Commerzbank/Commer\x00bank/' > nul.txt
expect 4 'Zeile 1: Das Steuerzeichen "\x00" in Spalte 16' "$BLZWAHL" --dir dir import nul.txt

[ "$failures" -eq 0 ] || exit 1
echo "command files ok"
