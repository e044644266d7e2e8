#!/usr/bin/env bash
# Builds the form fuzz target with clang++ (libFuzzer + AddressSanitizer)
# straight from the sources and runs it for a bounded time.
#   run_fuzz.sh <source root> <work dir> [seconds]
# Exit 77 (skipped) when clang++ or libFuzzer is missing.
set -euo pipefail
root=$1
work=$2
seconds=${3:-20}
clang=$(command -v clang++ || command -v clang++-14 || true)
[ -n "$clang" ] || { echo "clang++ missing: skipped"; exit 77; }
mkdir -p "$work/corpus"
src=$root/src
sources=(
  "$root/tests/platform/formslib/fuzz/form_fuzz.cc"
  "$src"/platform/formslib/{engine,entry_field,form_painter,form_reader,pc_codes,screen,scripted_forms}.cc
  "$src"/shared/{cp437,digits,fixed_text}.cc
)
if ! "$clang" -std=c++20 -O1 -g -fsanitize=fuzzer,address -I"$src" \
     "${sources[@]}" -o "$work/form_fuzz" 2> "$work/build.log"; then
  if grep -q "fuzzer" "$work/build.log" && grep -qi "cannot find\|no such file" "$work/build.log"; then
    echo "libFuzzer missing: skipped"; exit 77
  fi
  cat "$work/build.log"; exit 1
fi
# Seeds: the message line form, the stand-by form, a small form with one of
# each element.
printf '\x01\x50\x00\x78        \x46\x78''1\x01\x01\x05tmline\x50' > "$work/corpus/message"
printf '\x01\x01' > "$work/corpus/standby"
printf '\x05\x28\x03M        MF''B\x01\x01\x05\x28R\x02''L\x02\x02\x00\x04Name''1\x02\x08\x03F010\x05abcde''CB''T\x04\x02\x02#F3\x04 F3 ''9\x05\x02\x03F020\x01J''R\x03\x03\x01\x05\x00 ' > "$work/corpus/sample"
"$work/form_fuzz" -max_total_time="$seconds" -max_len=4200 -rss_limit_mb=1024 \
  -print_final_stats=1 "$work/corpus" 2>&1 | tail -15
