// The IBAN (ISO 13616): two letters for the country, two check digits, then
// the account as the country writes it; for Germany ("DE") 18 digits, the
// sort code (8) and the account number (10), 22 characters in all.
#ifndef BLZ_DIRECTORY_LOOKUP_IBAN_H_
#define BLZ_DIRECTORY_LOOKUP_IBAN_H_

#include <string>
#include <string_view>

namespace blz::directory {

enum class IbanVerdict {
  kGerman,            // a valid German IBAN: its sort code is known
  kForeign,           // another country's: the directory has no banks there
  kWrongLength,       // German, but not 22 characters
  kNotDigits,         // German, but letters after the check digits
  kWrongCheckDigits,  // the check digits do not fit the rest
};

struct IbanCheck {
  IbanVerdict verdict;
  std::string compact;    // upper case, without spaces
  std::string sort_code;  // kGerman: positions 5-12
};

// True when `text` has the shape of an IBAN as people type it: two letters,
// two digits, then at least eight letters or digits, in upper or lower
// case, with spaces anywhere between them.
bool looks_like_iban(std::string_view text);

// True when the check digits of `compact` (an IBAN in upper case without
// spaces) fit: the first four characters moved to the end, each letter
// read as 10 (A) to 35 (Z), the number leaves 1 when divided by 97.
bool iban_check_digits_fit(std::string_view compact);

// Checks an IBAN as typed (see looks_like_iban).
IbanCheck check_iban(std::string_view text);

// What is wrong with an IBAN, in one German sentence (UTF-8); empty for a
// valid German one.
std::string iban_message(const IbanCheck& check);

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LOOKUP_IBAN_H_
