/*
 * Sorts out, before anything is planned, how the directory's records relate to the register's
 * entries and the edition. The register is read first into a list sorted by record number; the
 * directory is then read once and each record is looked up in that list, setting bits in the
 * survey's state table. Only when both passes are complete can the last pass tell an absent record
 * from one not yet seen and choose between deleting, keeping and remembering. All passes share the
 * caller's survey, and the first failure ends the run with its sentence in the error text.
 */
#include "transfer/import_survey.h"

#include <algorithm>
#include <cstring>

#include "directory/bankfile/bank_file.h"
#include "shared/cp437.h"

namespace blz::transfer {
namespace {

// A record number as one comparable value (its eight bytes).
std::uint64_t number_value(const Text<8>& number) {
  // The first byte ends up highest: six zero bytes followed by 1 and 2 give 1 * 256 + 2 = 258.
  // Without the cast, a byte above 0x7F could be sign-extended and overwrite the bytes already
  // shifted in.
  std::uint64_t value = 0;
  for (char c : number.view())
    value = value << 8 | static_cast<unsigned char>(c);
  return value;
}

// Ordered by record number alone, so that equal_range finds each entry with that number whatever
// its id.
struct NumberedEntry {
  std::uint64_t number;
  std::uint32_t id;
  bool operator<(const NumberedEntry& other) const {
    return number < other.number;
  }
};

std::string unreadable_directory() { return directory::bank_file_error_text(); }

// The register's entries: their states, and those of records in the
// directory by record number (sorted). `ids` receives every Datensatznummer.
bool read_register(const ImportSources& sources, DirectorySurvey& survey,
                   std::vector<NumberedEntry>& by_number,
                   std::vector<std::uint32_t>& ids, std::string& error) {
  const bool read = sources.register_file.for_each(
      [&](const RegisterEntry& e) {
        const std::uint32_t id = record_id_number(e.record_id);
        ids.push_back(id);
        ++survey.registered;
        survey.state[id] |= kRegistered;
        // An entry deleted by hand stays out of the lookup list, so a directory record that now
        // has its number is not matched to it.
        if (e.state == RegisterState::kDeletedByHand) {
          survey.state[id] |= kMarkedDeleted;
        } else {
          by_number.push_back({number_value(e.record.record_number), id});
        }
      },
      error);
  // match_record searches this list by bisection, which needs it sorted.
  std::sort(by_number.begin(), by_number.end());
  std::sort(ids.begin(), ids.end());
  return read;
}

// Compares one record of the directory with the register entries of its
// record number; a record without one was added by hand.
bool match_record(const ImportSources& sources,
                  const std::vector<NumberedEntry>& by_number,
                  const directory::BankRecord& mine, DirectorySurvey& survey,
                  std::string& error) {
  const NumberedEntry probe{number_value(mine.record_number), 0};
  auto [first, last] =
      std::equal_range(by_number.begin(), by_number.end(), probe);
  if (first == last) {
    survey.taken.emplace(mine.search_key());
    ++survey.kept_by_hand;
    return true;
  }
  // Entries sharing the record number are each compared with this record and get their own state
  // bits.
  for (auto it = first; it != last; ++it) {
    RegisterEntry entry;
    if (sources.register_file.find(it->id, entry) !=
        ImportRegister::Lookup::kFound) {
      error = sources.register_file.error();
      return false;
    }
    std::uint8_t& state = survey.state[it->id];
    state |= kInDirectory;
    if (mine.view() == entry.record.view()) continue;
    state |= kChangedByUser;
    if (mine.search_key() != entry.record.search_key()) state |= kOwnKey;
    survey.changed[it->id] = mine;
  }
  return true;
}

// Reads the directory in search-key order, matching each record.
bool read_directory(const ImportSources& sources,
                    const std::vector<NumberedEntry>& by_number,
                    DirectorySurvey& survey, std::string& error) {
  // A key of zero bytes sorts before any other, so the start finds the first record.
  directory::bank_record().set_search_key(
      std::string(directory::kSearchKeyLength, '\0'));
  directory::start_bank_file(isam::StartOp::kGreaterOrEqual);
  if (directory::bank_file_status()[0] == '2') return true;  // empty
  while (!directory::bank_file_failed()) {
    directory::read_next_bank_record();
    // The end of the file is tested before failure, so that running out of records counts as
    // success.
    if (directory::bank_file_status()[0] == '1') return true;  // the end
    if (directory::bank_file_failed()) break;
    if (!match_record(sources, by_number, directory::bank_record(), survey,
                      error)) {
      return false;
    }
  }
  error = unreadable_directory();
  return false;
}

// What becomes of each registered record, now that it is known which the
// directory holds; in the order of the Datensatznummer.
bool decide_registered(const ImportSources& sources,
                       const std::vector<std::uint32_t>& ids,
                       DirectorySurvey& survey, std::string& error) {
  // For example, state 5 (registered, in directory) is deleted when the edition no longer wants
  // the id, while 13 (also changed by the user) is kept; a wanted id in state 3 needs nothing.
  for (std::uint32_t id : ids) {
    const std::uint8_t state = survey.state[id];
    const bool wanted = sources.index.wants(id);
    const bool in_directory = (state & kInDirectory) != 0;
    if (!wanted && !in_directory) {
      survey.register_drops.push_back(record_id_text(id));
    } else if (!wanted && (state & kChangedByUser) == 0) {
      survey.deletes.push_back(id);
    } else if (!wanted) {
      const directory::BankRecord& mine = survey.changed.at(id);
      // The record stays in the directory, so its search key must remain reserved although its
      // register entry goes.
      survey.taken.emplace(mine.search_key());
      survey.register_drops.push_back(record_id_text(id));
      ++survey.kept_changed;
      survey.reports.push_back(describe(mine) +
                               ": von Hand ge\xc3\xa4ndert, von der "
                               "Bundesbank gel\xc3\xb6scht; bleibt erhalten.");
    } else if (!in_directory && (state & kMarkedDeleted) == 0) {
      // Remembered as deleted by hand, so that a record that later gets
      // the same record number is not taken for this one.
      RegisterEntry entry;
      if (sources.register_file.find(id, entry) !=
          ImportRegister::Lookup::kFound) {
        error = sources.register_file.error();
        return false;
      }
      entry.state = RegisterState::kDeletedByHand;
      survey.register_puts.push_back(entry);
    } else if ((state & kOwnKey) != 0) {
      survey.taken.emplace(survey.changed.at(id).search_key());
    }
  }
  return true;
}

}  // namespace

bool survey_directory(const ImportSources& sources, DirectorySurvey& survey,
                      std::string& error) {
  // plan_and_lock surveys again into the same object after a lock conflict; leftover bits or
  // counts would distort the second result.
  survey.state.clear();
  survey.changed.clear();
  survey.taken.clear();
  survey.deletes.clear();
  survey.register_puts.clear();
  survey.register_drops.clear();
  survey.registered = survey.kept_by_hand = survey.kept_changed = 0;
  survey.reports.clear();

  std::vector<NumberedEntry> by_number;
  std::vector<std::uint32_t> ids;
  return read_register(sources, survey, by_number, ids, error) &&
         read_directory(sources, by_number, survey, error) &&
         decide_registered(sources, ids, survey, error);
}

bool record_in_directory(const ImportSources& sources,
                         const DirectorySurvey& survey, std::uint32_t id,
                         directory::BankRecord& record) {
  // The caller must have checked kInDirectory: the register's copy is returned without testing
  // that bit.
  if ((survey.state[id] & kChangedByUser) != 0) {
    record = survey.changed.at(id);
    return true;
  }
  RegisterEntry entry;
  if (sources.register_file.find(id, entry) != ImportRegister::Lookup::kFound) {
    return false;
  }
  record = entry.record;
  return true;
}

std::string describe(const directory::BankRecord& r) {
  return cp437_to_utf8(r.sort_code.view()) + " " +
         cp437_to_utf8(r.key_text.trimmed());
}

}  // namespace blz::transfer
