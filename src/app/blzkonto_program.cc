// blzkonto.so: the account check as a program called by name, with the
// fixed-width fields of the dialog's callers and no terminal (blzwahl.h).
// The directory is opened at the first call and kept open for the next, so
// that a caller's loop over many accounts reads each bank once.
#include <memory>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "blzwahl.h"
#include "directory/lookup/account_check.h"
#include "directory/lookup/bank_standings.h"
#include "shared/fixed_text.h"

namespace {

using blz::directory::AccountAnswer;
using blz::directory::AccountResult;

std::unique_ptr<blz::directory::BankStandings> standings;

std::string_view trimmed(const char* field, std::size_t width) {
  std::string_view s(field, width);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

AccountAnswer answer_for(const char* sort_code, const char* account) {
  AccountAnswer answer;
  if (!blz::directory::read_account_input(trimmed(sort_code, 8),
                                          trimmed(account, 10), answer))
    return answer;
  if (!standings) {
    standings = std::make_unique<blz::directory::BankStandings>();
    if (!standings->open()) {
      standings.reset();
      answer.result = AccountResult::kDirectoryFailed;
      return answer;
    }
  }
  const blz::directory::BankStanding* bank = standings->find(answer.sort_code);
  if (bank == nullptr) {
    standings.reset();  // opened afresh at the next call
    answer.result = AccountResult::kDirectoryFailed;
    return answer;
  }
  blz::directory::decide_account(*bank, answer);
  return answer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int blzkonto(
    const char* sort_code, const char* account, char* result, char* iban) {
  const AccountAnswer answer = answer_for(sort_code, account);
  blz::assign_text(result, 2, blz::directory::result_code(answer.result));
  blz::assign_text(iban, 22, answer.iban);
  switch (answer.result) {
    case AccountResult::kValid:
    case AccountResult::kNotChecked: return blz::app::kExitChosen;
    case AccountResult::kBadInput: return blz::app::kExitUsage;
    case AccountResult::kDirectoryFailed: return blz::app::kExitStartFailure;
    default: return blz::app::kExitNoChoice;
  }
}

extern "C" __attribute__((visibility("default"))) int blzkonto_close_down(
    void) {
  standings.reset();
  return 0;
}
