// The first step of planning an update: what the directory holds of the
// records the register knows, and what becomes of those the edition drops.
//
// Records are matched by the Bundesbank's Datensatznummer through the
// import register; a record without an entry was added by hand and is left
// alone. A registered record whose line is marked "D" or missing altogether
// is deleted (so an update also works when editions were skipped), unless a
// user changed it since the import wrote it: then it is kept, leaves the
// register and is reported. A record a user deleted is not added again.
//
// The directory is read once, in search-key order; of its records only those
// that users changed are kept in memory.
#ifndef BLZ_TRANSFER_IMPORT_SURVEY_H_
#define BLZ_TRANSFER_IMPORT_SURVEY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "transfer/import_edition.h"
#include "transfer/import_key_text.h"
#include "transfer/import_register.h"
#include "transfer/record_ids.h"

namespace blz::transfer {

// What an import reads besides the directory: the edition (checked) and
// the register.
struct ImportSources {
  EditionFile& edition;
  const EditionIndex& index;
  ImportRegister& register_file;
};

// What is known of one Datensatznummer (bits).
enum RecordState : std::uint8_t {
  kRegistered = 1,     // the register has an entry
  kMarkedDeleted = 2,  // its entry says a user deleted the record
  kInDirectory = 4,    // the directory holds the record of the entry
  kChangedByUser = 8,  // ... and it differs from the entry
  kOwnKey = 16,        // ... in its search key (the user's key stays)
};

struct DirectorySurvey {
  IdTable<std::uint8_t> state;  // RecordState bits
  // The records of kChangedByUser as the directory holds them. The others
  // in the directory are as their register entries say.
  std::unordered_map<std::uint32_t, directory::BankRecord> changed;
  // Folded search keys the import must not give: records added by hand,
  // records whose search key a user changed, and user-changed records the
  // edition dropped.
  TakenKeys taken;

  std::vector<std::uint32_t> deletes;  // records the edition drops
  // Register entries to write or drop without touching the directory.
  std::vector<RegisterEntry> register_puts;
  std::vector<Text<6>> register_drops;

  std::size_t registered = 0;        // entries of the register
  std::size_t kept_by_hand = 0;      // records without a register entry
  std::size_t kept_changed = 0;      // user-changed records the edition
                                     // dropped, kept
  std::vector<std::string> reports;  // German lines about those

  // Neither the directory nor the register holds anything.
  bool empty() const { return registered == 0 && kept_by_hand == 0; }
};

// Surveys the open bank file against the register and the edition's index.
// False, with a German sentence in `error`, when the directory or the
// register cannot be read.
bool survey_directory(const ImportSources& sources, DirectorySurvey& survey,
                      std::string& error);

// The record of `id` as the directory holds it (state kInDirectory): the
// user's version or the register's copy. False (register_file.error())
// when the register cannot be read.
bool record_in_directory(const ImportSources& sources,
                         const DirectorySurvey& survey, std::uint32_t id,
                         directory::BankRecord& record);

// "<sort code> <key text>" of a record, in UTF-8, for messages.
std::string describe(const directory::BankRecord& record);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_SURVEY_H_
