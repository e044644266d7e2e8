// The import register: which records of the directory came from the
// Bundesbank's file, and what the Bundesbank says of each beyond the bank
// record.
//
// The bank record has no field for the Bundesbank's Datensatznummer, so the
// importer keeps, beside the directory, one entry per imported record: the
// Datensatznummer, the record as the import last wrote it (its record
// number included), and the facts of its line (check-digit method,
// deletion mark, successor, IBAN rule; bank_facts.h reads them). The next
// edition finds its records through it, and a record that differs from its
// entry has been changed by a user since. Records without an entry were
// added by hand; their record numbers come from
// directory::next_record_number like every other, so they never collide.
//
// The register is a part of the bank file (directory_layout.h): in the same
// SQLite file "blz.idd", or in the same database through the same
// connection. apply() is called while a change group of the bank file is
// open, so the entries of a batch are committed with the batch's records
// or not at all: the directory and its register always agree, whatever
// stops an import, and a second run finishes the work.
#ifndef BLZ_TRANSFER_IMPORT_REGISTER_H_
#define BLZ_TRANSFER_IMPORT_REGISTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "platform/isam/indexed_file.h"
#include "platform/isam/store.h"
#include "shared/fixed_text.h"
#include "transfer/bank_facts.h"
#include "transfer/import_edition.h"

namespace blz::transfer {

enum class RegisterState : char {
  kImported = 'I',       // the record is in the directory
  kDeletedByHand = 'X',  // a user deleted it: not added again
  kRemoved = '-',        // in the register file of layout 1 only
};

struct RegisterEntry {
  RegisterState state = RegisterState::kImported;
  Text<6> record_id;
  directory::BankRecord record;  // as the import wrote it
  // The Bundesbank's facts of the entry's line; not known for an entry
  // moved over from a register of layout 1 until the next import.
  bool facts_known = false;
  BankFacts facts;
};

// The entry the import writes for `line`'s record.
RegisterEntry register_entry(const EditionRecord& line,
                             const directory::BankRecord& record);

// The part of the bank file that holds the register (directory_layout.h),
// its records, and one of them read (false: not an entry).
inline constexpr const char* kRegisterPart = "register";
isam::FileDescription register_description();
bool decode_register_entry(std::string_view bytes, RegisterEntry& entry);
// A record to start the register at the entries of `sort_code`, in the
// order of the alternate key (its first eight bytes).
std::string register_key_of_sort_code(std::string_view sort_code);

class ImportRegister {
 public:
  enum class Lookup { kFound, kMissing, kFailed };

  virtual ~ImportRegister() = default;

  // Reads the register; one never written is empty.
  virtual bool load(std::string& error) = 0;

  // Calls `visit` for every entry (state kImported or kDeletedByHand), in no
  // particular order. False, with a German sentence in `error`, when the
  // register cannot be read.
  virtual bool for_each(const std::function<void(const RegisterEntry&)>& visit,
                        std::string& error) = 0;
  // The entry of the Datensatznummer `record_id` (0 .. 999,999). kFailed:
  // the register cannot be read (error()).
  virtual Lookup find(std::uint32_t record_id, RegisterEntry& entry) = 0;

  // Drops, then puts, many entries at once, in the bank file's open change
  // group (committed or rolled back with it). False when they cannot be
  // written (error()): the group is then to be rolled back.
  virtual bool apply(const std::vector<Text<6>>& drops,
                     const std::vector<RegisterEntry>& puts) = 0;
  // The end of this register's use.
  virtual bool save(std::string& error) = 0;

  // The German sentence of the last failure of find() or apply().
  virtual const std::string& error() const = 0;
};

// The register of the open bank file `bank` (a directory of layout 2; see
// directory_layout.h). `bank` outlives it.
std::unique_ptr<ImportRegister> open_register(isam::IndexedFile& bank);

// One import at a time on a directory: in a folder the lock on the file
// "blz.bbk.lck" beside "blz.idd" (the name of layout 1, so that an import
// of an older program is kept out as well), in a database the part
// "import" of the bank file, open exclusively.
class ImportLock {
 public:
  ImportLock() = default;
  ~ImportLock();
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;

  // Takes the lock for the directory of `folder` ("" = the current one):
  // in a folder before the bank file is opened (`bank` unused), in a
  // database with its bank file `bank` open for changing. False, with a
  // German sentence in `error`, when another import holds it
  // (held_by_other()) or it cannot be taken.
  bool take(const std::string& folder, isam::IndexedFile* bank,
            std::string& error);
  bool held_by_other() const { return held_by_other_; }
  // Gives it back; in a folder, removes the lock file (under the lock, so
  // that no other import takes one it could share with nobody).
  void release(bool remove_file = false);

 private:
  int fd_ = -1;
  std::string path_;
  std::unique_ptr<isam::IndexedFile> part_;
  bool held_by_other_ = false;
};

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_REGISTER_H_
