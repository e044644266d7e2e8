#!/usr/bin/env bash
# `blzwahl check --file` over a million random (sort code, account) pairs
# of the December 2022 edition: checks per second and peak memory, beside
# reading and splitting the same file alone (wc -l, and awk printing the
# second word), interleaved, medians of the runs. Run by hand:
#   check_file_bench.sh BLZWAHL EDITION [pairs] [runs]
set -euo pipefail
BLZWAHL=$1 EDITION=$2
PAIRS=${3:-1000000} RUNS=${4:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/blz-check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$BLZWAHL" import "$EDITION" >/dev/null
# Sort codes of the edition (lines not marked deleted), accounts at random.
cut -c1-8 "$EDITION" | sort -u > codes.txt
awk -v n="$PAIRS" 'BEGIN { srand(20221222) }
  { code[NR] = $1 }
  END { for (i = 0; i < n; i++)
          printf "%s %d\n", code[int(rand() * NR) + 1], int(rand() * 9999999999) }' \
  codes.txt > pairs.txt

# seconds COMMAND...: the wall time of one run, output to /dev/null.
seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > check.t; : > wc.t; : > awk.t
for ((r = 0; r < RUNS; r++)); do
  seconds "$BLZWAHL" check --file pairs.txt >> check.t || true
  seconds wc -l pairs.txt >> wc.t
  seconds awk '{ print $2 }' pairs.txt >> awk.t
done
check=$(median < check.t) wc=$(median < wc.t) awk=$(median < awk.t)
peak=$( { /usr/bin/time -f '%M' "$BLZWAHL" check --file pairs.txt > /dev/null || true; } 2>&1 | tail -1)
printf 'check --file   %d pairs  %.3f s  %.0f checks/s  peak %.1f MiB\n' \
  "$PAIRS" "$check" "$(echo "$PAIRS / $check" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
printf 'wc -l                   %.3f s\n' "$wc"
printf "awk '{print \$2}'        %.3f s\n" "$awk"
ratio=$(echo "$check / $awk" | bc -l)
met() { [ "$(echo "$1" | bc -l)" = 1 ] && echo met || echo missed; }
printf 'TARGET %-44s %.2fx (%.3f vs %.3f s) (target <= 2.0x): %s\n' \
  "check --file vs awk, 1M pairs" "$ratio" "$check" "$awk" "$(met "$ratio <= 2.0")"
printf 'TARGET %-44s %.1f MiB (target <= 64 MiB): %s\n' \
  "check --file peak memory" "$(echo "$peak / 1024" | bc -l)" "$(met "$peak <= 65536")"
