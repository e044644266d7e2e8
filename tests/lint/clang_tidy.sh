#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every source of the
# product (src/ and tools/) that the build compiles, in parallel, and fails
# on any finding. Skipped (77) where clang-tidy is not installed.
#
#   clang_tidy.sh <source tree> <build tree>
set -euo pipefail
root=$(cd "$1" && pwd)
build=$2
tidy=$(command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy is not installed (Debian package clang-tidy): skipped"
  exit 77
fi
commands=$build/compile_commands.json
[ -f "$commands" ] || { echo "no $commands"; exit 1; }

# The compile commands are GCC's: flags clang does not know, and the
# warnings GCC makes errors (GCC's own check), are left out for clang.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e 's/ -fno-gnu-unique//g' -e 's/ -Werror=[a-z-]*//g' \
    -e 's/ -Wshadow//g' -e 's/ -Wconversion//g' "$commands" \
    >"$work/compile_commands.json"

grep -o '"file": *"[^"]*"' "$commands" | sed 's/^"file": *"//; s/"$//' |
  grep -E "^$root/(src|tools)/" | sort -u >"$work/files"
count=$(wc -l <"$work/files")
[ "$count" -gt 0 ] || { echo "no product sources in $commands"; exit 1; }

# One clang-tidy per file, as many at once as there are processors; its
# findings (warnings and errors) collected.
status=0
xargs -a "$work/files" -P "$(nproc)" -n 1 \
  "$tidy" -p "$work" --quiet --extra-arg=-Wno-everything \
  >"$work/out" 2>"$work/err" || status=$?
if [ "$status" -ne 0 ] || grep -qE ': (warning|error): ' "$work/out" "$work/err"; then
  grep -hE ': (warning|error): ' "$work/out" "$work/err" | sort -u
  [ "$status" -eq 0 ] || { cat "$work/err"; echo "clang-tidy failed ($status)"; }
  echo "clang-tidy: findings in the product sources (fix them, or NOLINT with the reason)"
  exit 1
fi
echo "clang-tidy: $count sources, no findings"
