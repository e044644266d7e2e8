#!/usr/bin/env bash
# Every binary and shared object of the build carries only absolute or
# $ORIGIN run path elements; the checker itself catches each kind of bad
# element.
#   runpath_test.sh BINARY_LIST
set -u
. "$(dirname "$0")/run_paths.sh"
mapfile -t binaries <"$1"
[ ${#binaries[@]} -gt 5 ] || { echo "FAILED: binary list $1 is short"; exit 1; }
check_run_paths "${binaries[@]}" || exit 1

# The checker on binaries linked with each kind of run path.
command -v cc >/dev/null || { echo "run paths ok (checker not tried: no cc)"; exit 0; }
work=$(mktemp -d /tmp/blz-runpath.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo 'int main(void) { return 0; }' >"$work/m.c"
n=0
for case in 'good|/usr/lib:$ORIGIN/../lib' 'bad|/usr/lib:' 'bad|:/usr/lib' \
            'bad|/usr/lib::$ORIGIN' 'bad|.' 'bad|lib' 'bad|$ORIGINAL' \
            'bad|/build/x'; do
  want=${case%%|*} path=${case#*|}
  n=$((n + 1))
  cc "$work/m.c" -o "$work/m$n" "-Wl,-rpath,$path" || exit 1
  if BLZ_FORBIDDEN_RUN_PATH=/build check_run_paths "$work/m$n" >/dev/null; then
    got=good
  else
    got=bad
  fi
  [ "$got" = "$want" ] || { echo "FAILED: run path [$path] judged $got"; exit 1; }
done
echo "run paths ok: ${#binaries[@]} binaries"
