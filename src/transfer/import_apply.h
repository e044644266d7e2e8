// Carrying out an import plan on the open bank file.
//
// The import is made one unit: the edition is checked completely and the
// plan made before the first write; then every record to be changed or
// deleted is locked; only when all locks are held does writing begin.
// Deletions go first, then changes, then additions (in file order, read
// from the edition once more), so that a key freed by one record can be
// taken by another. The writing goes in batches of the bank file
// (kBatchOperations changes each, one transaction apiece); a batch's
// register entries are written in the same transaction (the register is a
// part of the bank file), so an import that is stopped at any point leaves
// a directory and a register that agree, and running it again completes
// it. An update of up to kBatchOperations changes (a usual quarter has a
// few hundred, a whole Bundesbank edition about 15,000) is written all at
// once or not at all.
#ifndef BLZ_TRANSFER_IMPORT_APPLY_H_
#define BLZ_TRANSFER_IMPORT_APPLY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "transfer/import_plan.h"
#include "transfer/import_progress.h"
#include "transfer/import_survey.h"

namespace blz::transfer {

// Changes per batch of the bank file: a whole Bundesbank edition in one,
// and few commits for a million records (each commit syncs the file some
// five times), while other users wait for the file no longer than a batch
// takes to write (about a tenth of a second).
inline constexpr std::size_t kBatchOperations = 20000;

enum class LockOutcome {
  kLocked,  // every record to change or delete is locked and as planned
  kMoved,   // one was changed or deleted by another user: plan again
  kBusy,    // another user holds one longer than `wait_ms`
  kFailed,  // a read failed otherwise
};

// Locks the records of `plan.changes` and `survey.deletes`, retrying a
// record held by another user for up to `wait_ms` milliseconds. On any
// outcome but kLocked every lock is released again, and `message` holds a
// German sentence that names the record.
LockOutcome lock_planned_records(const ImportSources& sources,
                                 const DirectorySurvey& survey,
                                 const ImportPlan& plan, int wait_ms,
                                 std::string& message);

struct ApplyResult {
  std::size_t added = 0;
  std::size_t changed = 0;
  std::size_t deleted = 0;
  std::vector<std::string> skipped;  // German lines
  bool failed = false;               // stopped on a file error
  std::string error;                 // German, without a final full stop
  std::size_t committed_batches = 0;  // batches committed (0: unchanged)
};

// The steps the progress bar counts for `plan`.
std::size_t apply_steps(const DirectorySurvey& survey, const ImportPlan& plan);

// Writes the plan with its locks held, then releases them (commit).
ApplyResult apply_plan(const ImportSources& sources,
                       const DirectorySurvey& survey, const ImportPlan& plan,
                       ImportProgress& progress);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_APPLY_H_
