// One edition of the Bundesbank's sort-code file ("Bankleitzahlendatei").
//
// One record per line, 168 characters (174 in the extended edition, whose
// extra field at the end is not used here), ISO-8859-1 or UTF-8, CRLF or LF
// line ends. The texts are converted to code page 437 while reading. The
// whole file is checked before anything is taken from it: one malformed line
// rejects the edition.
#ifndef BLZ_TRANSFER_IMPORT_EDITION_H_
#define BLZ_TRANSFER_IMPORT_EDITION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/fixed_text.h"

namespace blz::transfer {

// One line of the edition, its texts in code page 437.
struct EditionRecord {
  std::size_t line = 0;  // counted from 1
  Text<8> sort_code;     // BLZ, eight digits
  char feature = '1';    // Merkmal: '1' owns the code, '2' another office
  Text<58> name;         // Bezeichnung
  Text<5> postcode;      // PLZ
  Text<35> place;        // Ort
  Text<27> short_name;   // Kurzbezeichnung
  Text<5> pan;           // PAN
  Text<11> bic;          // BIC
  Text<6> record_id;     // Datensatznummer: unique, stable across editions
  char change = 'U';     // Änderungskennzeichen: A, D (deleted), M, U

  bool deleted() const { return change == 'D'; }
};

enum class EditionEncoding { kLatin1, kUtf8 };

struct Edition {
  std::vector<EditionRecord> records;  // in file order, deleted ones too
  EditionEncoding encoding = EditionEncoding::kLatin1;
  std::size_t long_lines = 0;  // lines of 174 characters
};

// Takes the file's bytes. UTF-8 is assumed when the whole file is valid
// UTF-8 (a byte order mark is skipped), ISO-8859-1 otherwise. On success
// fills `edition` and returns true. Otherwise returns false and leaves in
// `error` one German sentence naming the line and what is wrong with it:
// its length, a sort code that is not eight digits, a character without a
// code page 437 form, a bad Merkmal, Datensatznummer or Änderungskennzeichen,
// a Datensatznummer used twice; also an edition without any record.
bool parse_edition(std::string_view bytes, Edition& edition,
                   std::string& error);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_EDITION_H_
