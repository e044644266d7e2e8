// `blzwahl check` and `blzwahl iban`: whether an account can exist at a
// bank of the directory, and its IBAN.
//
//   blzwahl check BLZ KONTO     one German line: valid or why not
//   blzwahl check IBAN          its check digits, then the account's method
//   blzwahl iban BLZ KONTO      the IBAN in groups of four, nothing else
//   blzwahl check --file DATEI  (or -, standard input) one "BLZ KONTO" or
//                               IBAN a line; one result line each:
//                               BLZ, KONTO (10 digits), the two-character
//                               result, the IBAN (compact, or empty) and
//                               the sentence, separated by tabs (UTF-8)
//
// The sort code may come in groups ("370 400 44 532013000"), the IBAN with
// spaces, unquoted: the account is always the last word.
#ifndef BLZ_APP_ACCOUNT_COMMAND_H_
#define BLZ_APP_ACCOUNT_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace blz::app {

enum class AccountCommandKind { kCheck, kIban };

struct AccountRequest {
  AccountCommandKind kind = AccountCommandKind::kCheck;
  std::vector<std::string> words;  // the arguments, without --file
  std::string file;                // --file: a path, "-", or empty
};

// Runs the request on the directory of the current folder (or database).
// Returns 0 when the account (every account of the file) may be used:
// valid, or at a bank whose method makes no check; 1 when one is not (or
// its bank is unknown or deleted); 2 for malformed arguments (said on
// `err`); 3 when the directory cannot be read; 4 when the output cannot be
// written.
int run_account_command(const AccountRequest& request, std::ostream& out,
                        std::ostream& err);

}  // namespace blz::app

#endif  // BLZ_APP_ACCOUNT_COMMAND_H_
