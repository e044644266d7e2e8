// Importing a Bundesbank edition into the bank directory of a folder.
//
// Into a folder without "blz.idd" (or an empty one) the edition is loaded;
// into one that holds an earlier edition it is an update: records are
// matched by the Bundesbank's Datensatznummer (the import register, a part
// of "blz.idd", see import_register.h), added, changed and deleted as the
// edition says; banks added by hand are kept, and what users changed wins
// (import_plan.h).
//
// The import is one unit. The whole file is checked first: a malformed line
// stops it with a message naming the line, and nothing is written. Then the
// records to change or delete are locked; a record another user holds
// locked is waited for a few seconds, then the import stops, again without
// writing anything. Only then is the directory written (import_apply.h).
#ifndef BLZ_TRANSFER_IMPORT_RUN_H_
#define BLZ_TRANSFER_IMPORT_RUN_H_

#include <cstddef>
#include <ostream>
#include <string>

namespace blz::transfer {

inline constexpr int kImportDone = 0;
inline constexpr int kImportRefused = 1;  // nothing was changed
inline constexpr int kImportBroken = 2;   // stopped partway: run it again

struct ImportOptions {
  bool progress = false;    // a progress bar on `err`
  int lock_wait_ms = 5000;  // how long to wait for a locked record
  // Lines of an edition with scattered sort codes held at once while key
  // texts are given (see import_plan.h).
  std::size_t lines_per_sweep = 100000;
};

// `folder`: where "blz.idd" lives ("" = the current folder). `file`: the
// edition. The summary (German, UTF-8) goes to `out`, messages to `err`.
// Returns kImportDone, kImportRefused or kImportBroken. The bank file is
// closed afterwards and its path and messages are put back as they were.
int run_import(const std::string& folder, const std::string& file,
               std::ostream& out, std::ostream& err,
               const ImportOptions& options);

// The same with a progress bar when `err` is standard error on a terminal.
int run_import(const std::string& folder, const std::string& file,
               std::ostream& out, std::ostream& err);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_RUN_H_
