// The IBAN of a German account (ISO 13616): "DE", two check digits, the
// sort code (8 digits) and the account number padded to 10 digits, 22
// characters in all.
#ifndef BLZ_CHECKDIGIT_IBAN_H_
#define BLZ_CHECKDIGIT_IBAN_H_

#include <string>
#include <string_view>

#include "checkdigit/account.h"

namespace blz::checkdigit {

// The rest modulo 97 of `compact` (an IBAN in upper case without spaces)
// read the ISO 13616 way: its first four characters moved to the end, each
// letter read as 10 (A) to 35 (Z). A valid IBAN leaves 1. -1 when `compact`
// is shorter than five characters or holds anything but digits and upper
// case letters.
int iban_rest(std::string_view compact);

// The German IBAN of `account` at `sort_code` (8 digits), compact: its check
// digits are 98 less the rest of "DE00" + sort code + account.
std::string german_iban(std::string_view sort_code, const Account& account);
// The same into `out` (22 characters, no NUL), for loops over many accounts.
void german_iban(std::string_view sort_code, const Account& account,
                 char (&out)[22]);

// `compact` in groups of four characters, one space apart, as an IBAN is
// printed: "DE89 3704 0044 0532 0130 00".
std::string iban_in_groups(std::string_view compact);

}  // namespace blz::checkdigit

#endif  // BLZ_CHECKDIGIT_IBAN_H_
