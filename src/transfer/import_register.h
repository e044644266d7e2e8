// The import register "blz.bbk": which records of the directory came from
// the Bundesbank's file.
//
// The bank record has no field for the Bundesbank's Datensatznummer, so the
// importer keeps, beside "blz.idd", one entry per imported record: the
// Datensatznummer, and the record as the import last wrote it (its record
// number included). The next edition finds its records through it, and a
// record that differs from its entry has been changed by a user since.
// Records without an entry were added by hand; their record numbers come
// from directory::next_record_number like every other, so they never collide.
//
// The file is "BLZBBK1\n" followed by entries of 163 bytes: the state (1),
// the Datensatznummer (6), the record (155) and a line feed. Entries are
// appended while an import runs, as soon as the batch of the bank file that
// wrote their records has been committed, so an import that is broken off
// leaves a register that matches the directory and a second run finishes
// the work; the last entry of a Datensatznummer counts. save() writes the
// compacted file under a temporary name and renames it over the old one.
#ifndef BLZ_TRANSFER_IMPORT_REGISTER_H_
#define BLZ_TRANSFER_IMPORT_REGISTER_H_

#include <map>
#include <string>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "shared/fixed_text.h"

namespace blz::transfer {

enum class RegisterState : char {
  kImported = 'I',       // the record is in the directory
  kDeletedByHand = 'X',  // a user deleted it: not added again
  kRemoved = '-',        // in the file only: the entry was dropped
};

struct RegisterEntry {
  RegisterState state = RegisterState::kImported;
  Text<6> record_id;
  directory::BankRecord record;  // as the import wrote it
};

class ImportRegister {
 public:
  // `folder`: the folder of "blz.idd" ("" for the current one).
  explicit ImportRegister(const std::string& folder);
  ~ImportRegister();
  ImportRegister(const ImportRegister&) = delete;
  ImportRegister& operator=(const ImportRegister&) = delete;

  // Takes the register for this import ("blz.bbk.lck"); false when another
  // import holds it or the lock file cannot be made. Held until destruction.
  bool lock(std::string& error);
  // Reads the register; a missing file is an empty register.
  bool load(std::string& error);

  // By Datensatznummer.
  const std::map<std::string, RegisterEntry>& entries() const {
    return entries_;
  }

  // Changes one entry and appends it to the file at once.
  bool put(const RegisterEntry& entry);
  bool drop(const Text<6>& record_id);
  // Drops, then puts, many entries, appended to the file with one write.
  bool apply(const std::vector<Text<6>>& drops,
             const std::vector<RegisterEntry>& puts);

  // Writes the compacted register (temporary file, then rename).
  bool save(std::string& error);

  const std::string& path() const { return path_; }

 private:
  bool append(const RegisterEntry& entry);
  bool append(const std::string& encoded);  // whole entries

  std::string path_;
  int lock_fd_ = -1;
  int log_fd_ = -1;
  std::map<std::string, RegisterEntry> entries_;
};

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_REGISTER_H_
