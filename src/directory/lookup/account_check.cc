#include "directory/lookup/account_check.h"

#include <algorithm>

#include "checkdigit/account.h"
#include "checkdigit/iban.h"
#include "checkdigit/method_table.h"

namespace blz::directory {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == s.npos;
}

void without_spaces(std::string_view s, std::string& out) {
  out.assign(s);
  if (out.find(' ') != std::string::npos)
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
}

// The standard IBAN rule ("0000" with any version) or none recorded: the
// IBAN is sort code and account.
bool standard_iban_rule(std::string_view rule) {
  return rule.empty() || rule.substr(0, 4) == "0000";
}

AccountResult from_verdict(checkdigit::Verdict v) {
  switch (v) {
    case checkdigit::Verdict::kValid: return AccountResult::kValid;
    case checkdigit::Verdict::kWrongCheckDigit:
      return AccountResult::kWrongCheckDigit;
    case checkdigit::Verdict::kNotAnAccount:
      return AccountResult::kNotAnAccount;
    case checkdigit::Verdict::kNotCheckable:
      return AccountResult::kNotChecked;
  }
  return AccountResult::kNotAnAccount;
}

}  // namespace

const char* result_code(AccountResult result) {
  switch (result) {
    case AccountResult::kValid: return "00";
    case AccountResult::kNotChecked: return "01";
    case AccountResult::kWrongCheckDigit: return "10";
    case AccountResult::kNotAnAccount: return "11";
    case AccountResult::kUnknownSortCode: return "20";
    case AccountResult::kDeletedSortCode: return "21";
    case AccountResult::kMethodNotKnown: return "22";
    case AccountResult::kBadInput: return "30";
    case AccountResult::kDirectoryFailed: return "90";
  }
  return "90";
}

bool account_accepted(AccountResult result) {
  return result == AccountResult::kValid ||
         result == AccountResult::kNotChecked;
}

void AccountAnswer::clear() {
  result = AccountResult::kBadInput;
  for (std::string* s : {&sort_code, &account, &method, &successor, &iban,
                         &iban_rule, &reason})
    s->clear();
}

bool read_account_input(std::string_view sort_code, std::string_view account,
                        AccountAnswer& answer) {
  answer.clear();
  without_spaces(sort_code, answer.sort_code);
  if (answer.sort_code.size() != 8 || !all_digits(answer.sort_code)) {
    answer.sort_code.clear();
    answer.reason = "Eine Bankleitzahl hat 8 Ziffern.";
    return false;
  }
  without_spaces(account, answer.account);
  if (!checkdigit::Account::parse(answer.account, answer.digits)) {
    answer.account.clear();
    answer.reason = "Eine Kontonummer hat 1 bis 10 Ziffern.";
    return false;
  }
  answer.account.resize(10);
  for (int p = 1; p <= 10; ++p)
    answer.account[p - 1] = static_cast<char>('0' + answer.digits.at(p));
  return true;
}

void decide_account(const BankStanding& bank, AccountAnswer& answer) {
  answer.method = bank.method;
  if (!bank.listed && !bank.deleted) {
    answer.result = AccountResult::kUnknownSortCode;
    return;
  }
  if (bank.by_hand) {
    answer.result = AccountResult::kMethodNotKnown;
    answer.reason = "nicht prüfbar: von Hand erfasste Bank ohne Methode";
    return;
  }
  if (bank.deleted) {
    answer.result = AccountResult::kDeletedSortCode;
    answer.successor = bank.successor;
    return;
  }
  const checkdigit::Account& account = answer.digits;
  const auto verdict =
      bank.facts_known
          ? checkdigit::check_account(bank.method, answer.sort_code, account)
          : std::nullopt;
  if (!verdict) {
    answer.result = AccountResult::kMethodNotKnown;
    return;
  }
  answer.result = from_verdict(*verdict);
  if (!account_accepted(answer.result)) return;
  if (standard_iban_rule(bank.iban_rule)) {
    char iban[22];
    checkdigit::german_iban(answer.sort_code, account, iban);
    answer.iban.assign(iban, sizeof iban);
  } else {
    answer.iban_rule = bank.iban_rule;
  }
}

// Short enough that "Konto 0532013000: " and the longest of them fit the
// list's message line (80 characters).
std::string account_sentence(const AccountAnswer& a, bool with_iban) {
  const std::string method = " (Methode " + a.method + ")";
  std::string iban;
  if (!a.iban.empty()) {
    if (with_iban) iban = ", IBAN " + checkdigit::iban_in_groups(a.iban);
  } else if (!a.iban_rule.empty()) {
    iban = "; die IBAN bildet die Bank (Regel " + a.iban_rule + ")";
  }
  switch (a.result) {
    case AccountResult::kValid: return "gültig" + method + iban;
    case AccountResult::kNotChecked: return "ungeprüft" + method + iban;
    case AccountResult::kWrongCheckDigit:
      return "ungültig: Prüfziffer falsch" + method;
    case AccountResult::kNotAnAccount:
      return "ungültig: keine Kontonummer dieser Bank" + method;
    case AccountResult::kUnknownSortCode: return "Bankleitzahl unbekannt";
    case AccountResult::kDeletedSortCode:
      return a.successor.empty()
                 ? "Bankleitzahl gelöscht, ohne Nachfolger"
                 : "Bankleitzahl gelöscht, Nachfolger " + a.successor;
    case AccountResult::kMethodNotKnown:
      if (!a.reason.empty()) return a.reason;
      return a.method.empty()
                 ? "nicht prüfbar: Methoden erst nach neuem Import bekannt"
                 : "nicht prüfbar: Methode " + a.method +
                       " diesem Programm unbekannt";
    case AccountResult::kBadInput:
    case AccountResult::kDirectoryFailed: return a.reason;
  }
  return a.reason;
}

}  // namespace blz::directory
