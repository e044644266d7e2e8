// Whether an account number can exist at a bank, and its IBAN: the answer
// of `blzwahl check` and `blzwahl iban`, of the search field's entry "sort
// code and account", and of the program blzkonto.so.
//
// The directory knows, for each sort code the Bundesbank lists, its
// check-digit method, whether the Bundesbank has deleted it (and which sort
// code follows it) and its IBAN rule (see BankStanding). The method then
// decides the account (checkdigit/method_table.h); the IBAN is formed only
// for an account that passes and a bank whose IBAN is the standard one.
#ifndef BLZ_DIRECTORY_LOOKUP_ACCOUNT_CHECK_H_
#define BLZ_DIRECTORY_LOOKUP_ACCOUNT_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "checkdigit/account.h"

namespace blz::directory {

// What the directory holds about one sort code.
struct BankStanding {
  bool listed = false;      // a bank of the directory has this sort code
  bool facts_known = false; // the import recorded the Bundesbank's facts
                            // (or knows that no edition lists the code)
  bool by_hand = false;     // listed, but by no edition: added by hand
  std::string method;       // two characters, "00" .. "E4"
  bool deleted = false;     // the Bundesbank deleted the sort code
  std::string successor;    // its successor's sort code, or empty
  std::string iban_rule;    // six digits, or empty where the edition has none
  std::size_t index = 0;    // BankStandings: the order it was first read in
};

// The answer, by its two-character code (the program blzkonto.so hands it
// over as such; the commands map it to their exit status).
enum class AccountResult {
  kValid,            // "00" the check digit is right
  kNotChecked,       // "01" the bank's method makes no check: accepted
  kWrongCheckDigit,  // "10" the check digit is wrong
  kNotAnAccount,     // "11" the method rules such a number out
  kUnknownSortCode,  // "20" no bank of the directory has the sort code
  kDeletedSortCode,  // "21" the Bundesbank deleted it (successor named)
  kMethodNotKnown,   // "22" the directory does not know the bank's method
                     //      yet (imported before it kept the methods), or
                     //      the method is one this program lacks
  kBadInput,         // "30" the sort code is not 8 digits, the account
                     //      not 1 to 10 digits (or the IBAN is wrong)
  kDirectoryFailed,  // "90" the directory could not be read
};

struct AccountAnswer {
  AccountResult result = AccountResult::kBadInput;
  std::string sort_code;  // 8 digits (when the input had them)
  std::string account;    // 10 digits (when the input had them)
  std::string method;     // the bank's method, where known
  std::string successor;  // kDeletedSortCode: the successor, or empty
  std::string iban;       // compact, 22 characters; empty when none is sure
  std::string iban_rule;  // a rule other than the standard one: no IBAN
  std::string reason;     // kBadInput, kDirectoryFailed: why (German)
  checkdigit::Account digits;  // the account as read

  // Empties every field, keeping their memory for the next account.
  void clear();
};

// The two characters of `result` ("00" .. "90").
const char* result_code(AccountResult result);

// True for kValid and kNotChecked: the account may be used.
bool account_accepted(AccountResult result);

// Reads `sort_code` (8 digits, spaces between groups allowed) and
// `account` (1 to 10 digits) into `answer`. False, with answer.result
// kBadInput and answer.reason set, when either is malformed.
bool read_account_input(std::string_view sort_code, std::string_view account,
                        AccountAnswer& answer);

// Decides `answer` (read by read_account_input) by what the directory
// holds about its sort code.
void decide_account(const BankStanding& bank, AccountAnswer& answer);

// One German sentence (UTF-8) about `answer`, without the sort code and
// the account themselves: "gültig (Prüfziffermethode 13), IBAN DE89 3704
// 0044 0532 0130 00"; without the IBAN when `with_iban` is false.
std::string account_sentence(const AccountAnswer& answer,
                             bool with_iban = true);

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LOOKUP_ACCOUNT_CHECK_H_
