// The directory files the program benchmarks run on: "blz.idd" of n banks
// in a folder of its own, built once and reused while it holds n records.
//
// Sort codes rise with the position in key order; the key texts are city
// names, and "KOELN" occurs only in the last tenth of the keys, so that a
// search for *KOELN* reads nine tenths of the file before its first match.
#ifndef BLZ_BENCH_APP_BENCH_DIRECTORY_H_
#define BLZ_BENCH_APP_BENCH_DIRECTORY_H_

#include <string>

#include "bulk_file.h"  // count_records

namespace blz::bench {

// The folder for the benchmark files: $BLZ_BENCH_DIR or /var/tmp/blz-bench-app.
std::string bench_base_folder();

// The folder holding "blz.idd" with n banks (built if missing or of another
// size). Prints a line while building.
std::string ensure_directory(const std::string& base, long n);

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_BENCH_DIRECTORY_H_
