// What the Bundesbank says of a sort code beyond the bank record: the
// check-digit method, the deletion mark, the successor and the IBAN rule.
//
// The contract, for the callers (a check-digit library, `blzwahl check`):
//
// - look_up(sort code of eight digits) answers one of
//     kFound       the facts of the last edition imported that lists the
//                  code (every office of a code carries the same ones);
//     kUnknown     no imported edition lists the code (or the code is not
//                  eight digits): it is no sort code of the Bundesbank's;
//     kNotKnownYet the directory does not know these facts yet: it was
//                  imported before they were kept (an older layout, or the
//                  code's register entries were moved over from one and
//                  no edition has been imported since), or it was never
//                  imported at all; the next import fills them in;
//     kFailed      the directory cannot be read (error()).
// - It reads the directory only: a directory on a read-only medium or in a
//   read-only folder, and one in a database the user may only read, work
//   as any other. Each look-up is a keyed read (the register is indexed by
//   sort code), never a scan.
// - The facts are those of the register of the import (import_register.h):
//   a code deleted from the edition (its lines marked "D", or missing) is
//   unknown after that import; a code the edition announces as to be
//   deleted (Bankleitzahllöschung 1) is found, with `deletion` '1' and,
//   where the edition names one, its successor.
// - Banks added by hand have no facts: their codes are unknown unless an
//   edition lists them.
//
// The directory is the one of the folder given ("" = the current folder),
// or the one in the database that directory::directory_store() names.
#ifndef BLZ_TRANSFER_BANK_FACTS_H_
#define BLZ_TRANSFER_BANK_FACTS_H_

#include <memory>
#include <string>
#include <string_view>

#include "shared/fixed_text.h"

namespace blz::isam {
class IndexedFile;
}

namespace blz::transfer {

// As the edition's line has them (code page 437 bytes, which for these
// fields are digits, letters and spaces).
struct BankFacts {
  Text<8> sort_code;    // Bankleitzahl (positions 1-8)
  Text<2> method;       // Prüfzifferberechnungsmethode (151-152): "00".."E4"
  char deletion = '0';  // Bankleitzahllöschung (160): '1' to be deleted
  Text<8> successor;    // Nachfolge-Bankleitzahl (161-168): "00000000" none
  Text<6> iban_rule;    // IBAN-Regel (169-174); spaces in 168-char lines

  bool deleted() const { return deletion == '1'; }
  // The successor, when the edition names one.
  bool has_successor() const {
    return successor.view().find_first_not_of("0 ") != std::string_view::npos;
  }
  bool operator==(const BankFacts& other) const = default;
};

enum class FactsAnswer { kFound, kUnknown, kNotKnownYet, kFailed };

class BankFactsReader {
 public:
  explicit BankFactsReader(std::string folder = "");
  ~BankFactsReader();
  BankFactsReader(const BankFactsReader&) = delete;
  BankFactsReader& operator=(const BankFactsReader&) = delete;

  // The facts of `sort_code` (see above). Opens the directory for reading
  // at the first look-up and keeps it open until destruction; a failed
  // open is tried again at the next one.
  FactsAnswer look_up(std::string_view sort_code, BankFacts& facts);

  // The German sentence of the last kFailed, naming the file.
  const std::string& error() const { return error_; }

 private:
  bool open();

  std::string folder_;
  std::unique_ptr<isam::IndexedFile> bank_;
  std::unique_ptr<isam::IndexedFile> register_;  // null: facts not kept
  std::string error_;
};

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_BANK_FACTS_H_
