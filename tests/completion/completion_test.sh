#!/usr/bin/env bash
# The bash completion of blzwahl: a table of command lines and what TAB
# offers at their end, and every option and sub-command that
# `blzwahl --help` shows is offered.
#   completion_test.sh COMPLETION BLZWAHL
set -u
COMPLETION=$1 BLZWAHL=$2
words=$("$BLZWAHL" --help | grep -oE '(^| )(--?[a-z][a-z-]*|import|export|copy|find|check|iban)\b' | sort -u)
[ -n "$words" ] || { echo "FAILED: no options in $BLZWAHL --help"; exit 1; }
work=$(mktemp -d /tmp/blz-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/banken" && touch "$work/blz-2025.txt"
cd "$work"
. "$COMPLETION"

# offers LINE: the sorted offers for LINE ("|" marks where the cursor is,
# at the end of a word or after a space).
offers() {
  local line=${1%|}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _blzwahl
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

bad=0
while IFS='=' read -r line want; do
  [ -n "$line" ] || continue
  got=$(offers "$line")
  [ "$got" = "$want" ] || { echo "FAILED: [$line] offers [$got], expected [$want]"; bad=1; }
done <<'CASES'
blzwahl |=check copy export find iban import
blzwahl --|=--database --dir --file --help --variant --version
blzwahl --v|=--variant --version
blzwahl export --|=--raw
blzwahl --dir banken export -|=--raw
blzwahl im|=import
blzwahl --dir |=banken
blzwahl --dir ban|=banken
blzwahl --variant |=1 2
blzwahl --dir banken |=check copy export find iban import
blzwahl fi|=find
blzwahl find |=
blzwahl find DE89 |=
blzwahl --dir banken --variant 2 ex|=export
blzwahl import |=banken blz-2025.txt
blzwahl import blz|=blz-2025.txt
blzwahl import blz-2025.txt |=
blzwahl import blz-2025.txt --|=--database --dir --file --help --variant --version
blzwahl export |=
blzwahl ch|=check
blzwahl check --file |=banken blz-2025.txt
blzwahl check 37040044 |=
blzwahl --database |=
blzwahl --database blz |=check copy export find iban import
blzwahl --database blz copy |=banken
blzwahl --database blz copy banken |=
blzwahl --help |=
blzwahl --version ex|=
CASES

all=$(offers "blzwahl |")" "$(offers "blzwahl --|")" "$(offers "blzwahl export --|")
for word in $words; do
  case " $all " in
    *" $word "*) ;;
    *) echo "FAILED: --help names $word, the completion does not offer it"; bad=1 ;;
  esac
done
[ $bad = 0 ] && echo "completion ok"
exit $bad
