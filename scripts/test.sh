#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${BLZ_BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
