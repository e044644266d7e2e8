#!/usr/bin/env bash
# Runs one libFuzzer target (the forms library's, the edition reader's) for
# a bounded time.
#   run_fuzz.sh TARGET SECONDS WORK_DIR FUZZER
#       FUZZER: the target's executable, from a build with BLZ_FUZZ
#   run_fuzz.sh TARGET SECONDS WORK_DIR --build SOURCE_ROOT
#       first builds TARGET in WORK_DIR/clang, a clang build of SOURCE_ROOT
#       with BLZ_FUZZ that all fuzz tests of one build share (one at a time)
# The corpus grows in WORK_DIR/TARGET.corpus from the seeds below; a crash
# is left in WORK_DIR. Exit 77 (skipped) when clang++ or libFuzzer is
# missing; 1 when the fuzzer finds a fault.
set -euo pipefail
target=$1
seconds=$2
work=$3
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"

if [ "$4" = --build ]; then
  root=$5
  clangxx=$(command -v clang++ || command -v clang++-14 || true)
  [ -n "$clangxx" ] || { echo "clang++ missing: skipped"; exit 77; }
  clang=${clangxx/clang++/clang}
  build=$work/clang
  log=$work/clang-$target.log
  mkdir -p "$build"
  (
    flock 9
    if ! cmake -S "$root" -B "$build" -DBLZ_FUZZ=ON \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clangxx" \
         -DCMAKE_C_COMPILER="$clang" > "$log" 2>&1; then
      grep -q "libFuzzer missing" "$log" && { echo "libFuzzer missing: skipped"; exit 77; }
      cat "$log"; exit 1
    fi
    cmake --build "$build" --target "$target" -j4 >> "$log" 2>&1 || { cat "$log"; exit 1; }
  ) 9> "$work/clang.lock" || exit $?
  fuzzer=$build/bin/$target
else
  fuzzer=$4
fi

corpus=$work/$target.corpus
mkdir -p "$corpus"
options=()
case $target in
  form_fuzz)
    # The message line form, the stand-by form, a small form with one of
    # each element.
    printf '\x01\x50\x00\x78        \x46\x78''1\x01\x01\x05tmline\x50' > "$corpus/message"
    printf '\x01\x01' > "$corpus/standby"
    printf '\x05\x28\x03M        MF''B\x01\x01\x05\x28R\x02''L\x02\x02\x00\x04Name''1\x02\x08\x03F010\x05abcde''CB''T\x04\x02\x02#F3\x04 F3 ''9\x05\x02\x03F020\x01J''R\x03\x03\x01\x05\x00 ' > "$corpus/sample"
    options=(-max_len=4200)
    ;;
  key_decoder_fuzz)
    # Byte 0 picks the terminal description and character set, byte 1 the
    # size of the reads: keys of each family, pointer reports, text.
    printf '\x00\x00\e[2$x\e[5^\e[23@\e[1;5A\eOP\eOa\eOp\e[[A\e\e[A\ex\xc3\xbc' > "$corpus/builtin"
    printf '\x03\x02\e[<0;12;8M\e[<0;12;8m\e[M !!\e[<64;1;1M\e[?1;2$y\e[97:65u' > "$corpus/reports"
    printf '\x04\x05\e[11^\e[25~\e[7$\e[d\e\e' > "$corpus/rxvt"
    printf '\x06\x01\e[[E\e[17~\e[1~\e\t\xfc' > "$corpus/console"
    options=(-max_len=256 -dict="$here/platform/formslib/fuzz/key_decoder.dict")
    ;;
  edition_fuzz)
    # The tests' own editions, and the start of the Bundesbank's editions
    # when the shared data folder is there (libFuzzer takes up to max_len
    # bytes of a seed).
    cp "$here"/transfer/fuzz/seeds/* "$corpus"/
    seeds=$work/edition_fuzz.seeds
    mkdir -p "$seeds"
    for f in "$here"/../../shared/data/*.txt; do
      [ -f "$f" ] && head -c 16384 "$f" > "$seeds/$(basename "$f")"
    done
    options=(-max_len=16384 "$seeds")
    ;;
esac

cd "$work"
# libFuzzer's own code for a fault found is 77, which would read as
# "skipped": a fault must fail the test.
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1024 \
  -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 \
  "$corpus" "${options[@]}" 2>&1 | tail -15
