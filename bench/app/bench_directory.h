// The directory files the program benchmarks run on: "blz.idd" of n banks
// in a folder of its own, built once and reused while it holds n records
// of the current make-up; its export, and the same rows as a plain SQLite
// table for the sqlite3 command to query.
//
// Sort codes rise with the position in key order; the key texts are city
// names, and "KOELN" occurs only in the last tenth of the keys, so that a
// search for *KOELN* reads nine tenths of the file before its first match.
// The short text is bank and city ("RAIFFEISENBANK KOELN"), the BIC (the
// extra text) the bank's four letters, DE, the city's two letters and XXX
// ("RAIFDEKLXXX"); the first Raiffeisenbank in Köln is the first KOELN
// record too.
#ifndef BLZ_BENCH_APP_BENCH_DIRECTORY_H_
#define BLZ_BENCH_APP_BENCH_DIRECTORY_H_

#include <string>

#include "bulk_file.h"  // count_records

namespace blz::bench {

// The folder for the benchmark files: $BLZ_BENCH_DIR or /var/tmp/blz-bench-app.
std::string bench_base_folder();

// The folder holding "blz.idd" with n banks (built if missing, of another
// size or of an older make-up). Prints a line while building.
std::string ensure_directory(const std::string& base, long n);

// "export.csv" in `folder`, written by `command` (the blzwahl command)
// when missing or older than "blz.idd".
std::string export_of(const std::string& folder, const std::string& command);

// "peer.db" in `folder`: the export's rows imported by the sqlite3 command
// into the table banks (its columns named as the export's header, with the
// same two unique keys as "blz.idd": Satznummer, and BLZ with Suchbegriff),
// built when missing or older than the export.
std::string peer_database(const std::string& folder,
                          const std::string& export_csv);

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_BENCH_DIRECTORY_H_
