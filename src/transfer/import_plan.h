// What an edition changes in the directory, worked out before anything is
// written.
//
// Records are matched by the Bundesbank's Datensatznummer through the import
// register. Every line not marked "D" is wanted with its present content;
// a registered record whose line is marked "D" or is missing altogether is
// deleted (so an update also works when editions were skipped). Records
// without a register entry were added by hand and are left alone.
//
// What a user changed wins: each field of a registered record is compared
// with the register's copy (what the import last wrote). A field the user
// changed keeps the user's value, every other field takes the edition's;
// where both changed a field, the record is reported as a conflict. The
// sort code and key text count as one field (the search key). A record a
// user changed is not deleted when the edition drops it: it is kept, leaves
// the register and is reported. A record a user deleted is not added again.
#ifndef BLZ_TRANSFER_IMPORT_PLAN_H_
#define BLZ_TRANSFER_IMPORT_PLAN_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "transfer/import_edition.h"
#include "transfer/import_key_text.h"
#include "transfer/import_register.h"

namespace blz::transfer {

struct ImportPlan {
  struct Add {
    const EditionRecord* edition;
    directory::BankRecord record;  // record number blank: assigned when written
  };
  struct Change {
    const EditionRecord* edition;
    directory::BankRecord before;  // as the directory holds it
    directory::BankRecord after;   // as it is to be
    directory::BankRecord
        edition_copy;  // the edition's version, for the register
  };
  struct Delete {
    Text<6> record_id;
    directory::BankRecord record;
  };

  std::vector<Add> adds;
  std::vector<Change> changes;
  std::vector<Delete> deletes;
  // Register entries to write or drop without touching the directory.
  std::vector<RegisterEntry> register_puts;
  std::vector<Text<6>> register_drops;

  std::size_t lines = 0;             // lines of the edition
  std::size_t unchanged = 0;         // edition records the directory holds
  std::size_t kept_by_hand = 0;      // records without a register entry
  std::size_t kept_changed = 0;      // user-changed records the edition
                                     // dropped, kept
  std::size_t not_added_again = 0;   // user-deleted records not added again
  std::size_t deleted_lines = 0;     // lines marked "D"
  KeyRuleCounts key_rules{};         // key texts given by rule 1..4
  std::vector<std::string> reports;  // German lines about user changes
};

// `directory`: every record of the directory now. Returns false, with a
// German sentence in `error`, when no unique key text can be found.
bool plan_import(const Edition& edition,
                 const std::vector<directory::BankRecord>& directory,
                 const std::map<std::string, RegisterEntry>& register_entries,
                 ImportPlan& plan, std::string& error);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_PLAN_H_
