// The import register: which records of the directory came from the
// Bundesbank's file.
//
// The bank record has no field for the Bundesbank's Datensatznummer, so the
// importer keeps, beside the directory, one entry per imported record: the
// Datensatznummer, and the record as the import last wrote it (its record
// number included). The next edition finds its records through it, and a
// record that differs from its entry has been changed by a user since.
// Records without an entry were added by hand; their record numbers come
// from directory::next_record_number like every other, so they never collide.
//
// The importer changes the register only after the directory: apply() is
// called once a batch of the bank file has been committed, so an import
// that is broken off leaves a register that matches the directory and a
// second run finishes the work.
//
// ImportRegister is the storage's interface; open_register() gives the one
// where the directory is kept: the file "blz.bbk" beside "blz.idd"
// (register_file.cc), or, for a directory in a database, the indexed file
// "blz.bbk" there (register_table.cc).
#ifndef BLZ_TRANSFER_IMPORT_REGISTER_H_
#define BLZ_TRANSFER_IMPORT_REGISTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "platform/isam/store.h"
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
  enum class Lookup { kFound, kMissing, kFailed };

  virtual ~ImportRegister() = default;

  // Takes the register for this import, held until destruction. False, with
  // a German sentence in `error`, when another import holds it or it cannot
  // be taken.
  virtual bool lock(std::string& error) = 0;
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

  // Drops, then puts, many entries at once. False when they cannot be
  // written (error()); the register then still holds what it held before,
  // or some of the changes, each one whole.
  virtual bool apply(const std::vector<Text<6>>& drops,
                     const std::vector<RegisterEntry>& puts) = 0;
  // Makes everything applied durable; the end of this register's use.
  virtual bool save(std::string& error) = 0;

  // The German sentence of the last failure of find() or apply().
  virtual const std::string& error() const = 0;
};

// The register of the directory in `folder` ("" = the current folder):
// the file "blz.bbk" there.
std::unique_ptr<ImportRegister> open_register_file(const std::string& folder);

// The register in the database `store` names.
std::unique_ptr<ImportRegister> open_register_table(const isam::Store& store);

// The register of the directory as directory::directory_store() says: in
// its database, or the file in `folder`.
std::unique_ptr<ImportRegister> open_register(const std::string& folder);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_REGISTER_H_
