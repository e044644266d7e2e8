// What an edition changes in the directory, worked out before anything is
// written: the second pass over the edition, after the survey of the
// directory (import_survey.h).
//
// Every line not marked "D" is wanted with its present content. A line
// without a register entry is added. For a registered record, what a user
// changed wins: each field is compared with the register's copy (what the
// import last wrote). A field the user changed keeps the user's value,
// every other field takes the edition's; where both changed a field, the
// record is reported as a conflict. The sort code and key text count as one
// field (the search key).
//
// The pass gathers the lines of one sort code at a time (in the
// Bundesbank's files they follow one another) and gives them their key
// texts together. Per line only the decision and the rule of its key text
// are kept; the records themselves are made again from the edition when
// they are written. An edition whose sort codes are scattered is read in
// several sweeps, each over a range of sort codes, so that the lines held
// at once stay bounded.
#ifndef BLZ_TRANSFER_IMPORT_PLAN_H_
#define BLZ_TRANSFER_IMPORT_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "transfer/import_edition.h"
#include "transfer/import_key_text.h"
#include "transfer/import_register.h"
#include "transfer/import_survey.h"
#include "transfer/record_ids.h"

namespace blz::transfer {

enum class LineAction : std::uint8_t {
  kNone = 0,       // marked "D", or not in the edition
  kAdd,            // a new record
  kChange,         // a registered record brought up to the edition
  kUnchanged,      // a registered record that stays as it is
  kNotAddedAgain,  // a user deleted the record
};

struct ImportPlan {
  // Per Datensatznummer: the action (low four bits) and the rule of the key
  // text the import gives it (high four bits; 0: the user's key).
  IdTable<std::uint8_t> actions;

  std::vector<std::uint32_t> changes;  // in file order
  // Register entries to renew without touching the directory: records
  // that stay as they are while the edition's version of them (or the
  // Bundesbank's facts of their lines) changed.
  std::vector<RegisterEntry> register_puts;

  std::size_t lines = 0;             // lines of the edition
  std::size_t deleted_lines = 0;     // lines marked "D"
  std::size_t adds = 0;              // records to add
  std::size_t unchanged = 0;         // edition records the directory holds
  std::size_t not_added_again = 0;   // user-deleted records not added again
  KeyRuleCounts key_rules{};         // key texts given by rule 1..4
  std::vector<std::string> reports;  // German lines about user changes

  void clear();

  LineAction action(std::uint32_t id) const {
    return static_cast<LineAction>(actions[id] & 0x0F);
  }
  int key_rule(std::uint32_t id) const { return actions[id] >> 4; }
};

// Plans the import of the checked edition after `survey`; a sweep over an
// edition with scattered sort codes holds up to `lines_per_sweep` lines
// (about 200 bytes each). False, with a German sentence in `error`, when no
// unique key text can be found for an office, or the edition or the
// register cannot be read (again).
bool plan_import(const ImportSources& sources, const DirectorySurvey& survey,
                 ImportPlan& plan, std::string& error,
                 std::size_t lines_per_sweep);

// Plans a first import while its edition is checked, so that the edition is
// read once less: into a directory that holds nothing, with a register that
// holds nothing, the edition alone decides the plan. Given to
// EditionFile::check.
class PlanWhileChecking : public CheckListener {
 public:
  explicit PlanWhileChecking(ImportPlan& plan);
  ~PlanWhileChecking() override;

  void begin() override;
  void line(const EditionRecord& line) override;

  enum class Outcome {
    kPlanned,    // `plan` is complete
    kPlanAgain,  // the sort codes are scattered: plan with plan_import
    kFailed,     // no unique key text for an office (`error`)
  };
  // After a successful check of the edition, whose index is `index`.
  Outcome finish(const EditionIndex& index, std::string& error);

 private:
  struct Planner;

  ImportPlan& plan_;
  std::unique_ptr<Planner> planner_;
  std::string error_;  // the first key text that could not be given
};

// The edition's version of a record: its fields from the line, the given
// record number and key text, the search key folded as the bank file
// stores it.
directory::BankRecord edition_version(const EditionRecord& line,
                                      const Text<8>& number,
                                      const Text<29>& key_text);

// The edition's version of a new record, with a blank record number.
directory::BankRecord planned_addition(const ImportPlan& plan,
                                       const EditionRecord& line,
                                       PlaceFolds& folds);

// One registered record brought up to the edition.
struct Update {
  directory::BankRecord before;  // as the directory holds it
  directory::BankRecord after;   // as it is to be
  directory::BankRecord theirs;  // the edition's version, for the register
  bool theirs_changed = false;   // theirs differs from the register's copy
  bool facts_changed = false;    // the line's facts differ from the entry's
  std::string clashes;           // fields both changed ("BIC, PLZ")
};

// The update of the registered record of `line` (a change or an unchanged
// record of the plan), worked out as the plan did. False (register_file
// error()) when the register cannot be read.
bool planned_update(const ImportSources& sources, const DirectorySurvey& survey,
                    const ImportPlan& plan, const EditionRecord& line,
                    PlaceFolds& folds, Update& update);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_PLAN_H_
