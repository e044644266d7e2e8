#!/usr/bin/env bash
# One run of the speed and memory figures, each beside the tool a user
# would pick instead, with the ratio and its target, on 15,000, 1,000,000
# and 4,000,000 banks (the 4M directory is built straight into the file: an
# edition holds at most 999,999 lines). The benchmarks' own tables come
# first; the summary at the end has one line per figure.
#
# Usage: scripts/bench.sh [--quick] [BANKS ...]
#   --quick   fewer rounds, and 15,000 and 1,000,000 banks only
#   BANKS     other directory sizes for the list figures
# Environment: BLZ_BUILD_DIR (default build), BLZ_BENCH_DIR (where the
# directories are kept, default /var/tmp/blz-bench-app; 4M banks take about
# 1 GB, their export and peer table as much again).
#
# It builds the tree first (scripts/build.sh) and never runs in ctest. Run it
# on a quiet machine: every figure is a ratio against a peer measured in
# the same run, interleaved, but a busy machine still widens the spread.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
sizes=()
for a in "$@"; do
  case $a in
    --quick) quick=true ;;
    -h | --help)
      sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *[!0-9]* | "")
      echo "bench.sh: not a number of banks: $a" >&2
      exit 2
      ;;
    *) sizes+=("$a") ;;
  esac
done
if [ ${#sizes[@]} -eq 0 ]; then
  if $quick; then sizes=(15000 1000000); else sizes=(15000 1000000 4000000); fi
fi
if $quick; then
  page_rounds=60 start_runs=20 search_rounds=5 import_runs=2 wait_rounds=10
else
  page_rounds=200 start_runs=40 search_rounds=9 import_runs=5 wait_rounds=20
fi

scripts/build.sh >/dev/null
bin=${BLZ_BUILD_DIR:-build}/bin
log=$(mktemp "${TMPDIR:-/tmp}/blzwahl-bench.XXXXXX")
trap 'rm -f "$log"' EXIT

# Runs one benchmark, its output shown and kept for the summary; a failing
# benchmark ends the run with its status.
run() {
  echo
  echo "== $*"
  "$@" 2>&1 | tee -a "$log"
  return "${PIPESTATUS[0]}"
}

echo "blzwahl benchmarks: ${sizes[*]} banks; $(nproc) cores, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

# The search: its benchmark comes with the search it measures.
if [ -x "$bin/search_bench" ]; then
  run "$bin/search_bench" --rounds "$search_rounds" "${sizes[@]}"
else
  echo
  echo "== search *KOELN* vs sqlite3 GLOB"
  echo "TARGET search *KOELN* vs sqlite3 GLOB                not in this build" |
    tee -a "$log"
fi
run "$bin/page_keys_bench" "$page_rounds" "${sizes[@]}"
run "$bin/start_bench" "$start_runs" "${sizes[@]}"
# The import: the December 2022 edition (15k) and a generated edition of
# 999,999 lines, each beside sqlite3 .import, with the import's peak.
run "$bin/transfer_bench" --runs "$import_runs"
# The key-text planning on editions where up to all lines share one sort
# code and place: time per office flat, the fitted complexity n log n.
run "$bin/key_text_bench"
run "$bin/dialog_wait_cpu_bench" "$wait_rounds"
# Account checks: check --file over a million pairs beside wc and awk, and
# one check through blzkonto.so.
run bench/checkdigit/check_file_bench.sh "$PWD/$bin/blzwahl" \
  "$PWD/data/bundesbank-blz-2022-12-22.txt" 1000000 "$import_runs"
run "$bin/blzkonto_bench" --benchmark_min_time=0.2
# The directory on PostgreSQL (16,000 banks), on the tests' throwaway server
# (tests/support/pg_cluster.sh); without the server's programs it is told
# and the run goes on.
if [ -x "$bin/pg_bench" ]; then
  run "$bin/pg_bench" 16000 ||
    echo "TARGET PostgreSQL rows                             not measured (no server)" |
    tee -a "$log"
fi

echo
echo "== Summary (load average $(cut -d' ' -f1-3 /proc/loadavg))"
grep '^TARGET' "$log" | sed 's/^TARGET //'
