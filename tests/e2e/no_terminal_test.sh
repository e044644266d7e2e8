#!/usr/bin/env bash
# Without a controlling terminal the command says so and ends with status 3,
# instead of starting a list that cannot be drawn; the folder stays as it was.
set -u
blzwahl=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
command -v setsid >/dev/null || exit 77
err=$(cd "$dir" && setsid "$blzwahl" </dev/null 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 3 ] || { echo "exit status $rc, expected 3"; exit 1; }
case "$err" in
  *"Kein Terminal"*) ;;
  *) echo "unexpected message: $err"; exit 1 ;;
esac
[ -z "$(ls -A "$dir")" ] || { echo "files were created: $(ls -A "$dir")"; exit 1; }
echo "no terminal: status 3, message shown, nothing created"
