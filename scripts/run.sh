#!/usr/bin/env bash
# Builds the program and starts it in the current folder (arguments are
# passed on, for example --help).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
scripts/build.sh >&2
build=$(cd "${BLZ_BUILD_DIR:-build}" && pwd)
cd "$here"
exec "$build/bin/blzwahl" "$@"
