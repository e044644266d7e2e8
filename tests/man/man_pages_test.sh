#!/usr/bin/env bash
# The manual pages format without a single warning of groff or man, carry a
# NAME line that whatis/apropos can index, and blzwahl(1) names every option
# and sub-command that `blzwahl --help` shows.
#   man_pages_test.sh BLZWAHL PAGE...
set -u
BLZWAHL=$1
shift
command -v man >/dev/null && command -v lexgrog >/dev/null ||
  { echo "man-db missing: skipped"; exit 77; }
export LC_ALL=C.UTF-8 MANWIDTH=80
bad=0
for page in "$@"; do
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAILED: $page: $warnings"
    bad=1
  fi
  lexgrog "$page" >/dev/null || { echo "FAILED: $page: no NAME line for whatis"; bad=1; }
  grep -q '@[A-Z_]*@' "$page" && { echo "FAILED: $page: @...@ left unfilled"; bad=1; }
  case $page in
    *blzwahl.1)
      text=$(man -E UTF-8 -l "$page" 2>/dev/null)
      for word in $("$BLZWAHL" --help | grep -oE '(^| )(--?[a-z][a-z-]*|import|export|copy|find|check|iban)\b' | sort -u); do
        grep -qF -- "$word" <<<"$text" || { echo "FAILED: $page does not name $word"; bad=1; }
      done
      version=$("$BLZWAHL" --version | sed 's/^blzwahl //')
      grep -qF "blzwahl $version" <<<"$text" || { echo "FAILED: $page is not of version $version"; bad=1; }
      ;;
  esac
done
[ $bad = 0 ] && echo "man pages ok: $#"
exit $bad
