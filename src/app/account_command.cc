#include "app/account_command.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/command_line.h"
#include "checkdigit/iban.h"
#include "directory/bankfile/bank_file.h"
#include "directory/lookup/account_check.h"
#include "directory/lookup/bank_standings.h"
#include "directory/lookup/iban.h"
#include "shared/cp437.h"

namespace blz::app {
namespace {

using directory::AccountAnswer;
using directory::AccountResult;

std::string joined(const std::vector<std::string>& words, std::size_t from,
                   std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) {
    if (!s.empty()) s += ' ';
    s += words[i];
  }
  return s;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Reads the words of one account (see the header) into `answer`; false
// with answer.result kBadInput when they are none.
bool read_words(const std::vector<std::string>& words, AccountAnswer& answer) {
  answer = AccountAnswer{};
  const std::string all = joined(words, 0, words.size());
  if (directory::looks_like_iban(all)) {
    const directory::IbanCheck iban = directory::check_iban(all);
    if (iban.verdict != directory::IbanVerdict::kGerman) {
      answer.reason = directory::iban_message(iban);
      return false;
    }
    return directory::read_account_input(iban.sort_code,
                                         iban.compact.substr(12), answer);
  }
  if (words.size() < 2) {
    answer.reason = "Erwartet: BLZ KONTO oder eine IBAN.";
    return false;
  }
  return directory::read_account_input(joined(words, 0, words.size() - 1),
                                       words.back(), answer);
}

// Decides one account; false when the directory could not be read.
bool decide(directory::BankStandings& standings, AccountAnswer& answer) {
  directory::BankStanding bank;
  if (!standings.find(answer.sort_code, bank)) {
    answer.result = AccountResult::kDirectoryFailed;
    directory::bank_file_status() = standings.status();
    answer.reason = directory::bank_file_error_text();
    return false;
  }
  directory::decide_account(bank, answer);
  return true;
}

std::string headline(const AccountAnswer& a) {
  return a.sort_code + " " + a.account + ": " + directory::account_sentence(a);
}

int exit_status(const AccountAnswer& a) {
  if (directory::account_accepted(a.result)) return kExitChosen;
  if (a.result == AccountResult::kDirectoryFailed) return kExitStartFailure;
  return kExitNoChoice;
}

bool open_directory(directory::BankStandings& standings, std::ostream& err) {
  if (standings.open()) return true;
  directory::bank_file_status() = standings.status();
  err << "blzwahl: " << directory::bank_file_error_text() << "\n";
  return false;
}

int run_one(const AccountRequest& r, std::ostream& out, std::ostream& err) {
  const char* name = r.kind == AccountCommandKind::kIban ? "iban" : "check";
  AccountAnswer answer;
  if (!read_words(r.words, answer)) {
    err << "blzwahl " << name << ": " << answer.reason << "\n";
    // An IBAN whose check digits are wrong is an answer, not a slip.
    return directory::looks_like_iban(joined(r.words, 0, r.words.size()))
               ? kExitNoChoice
               : kExitUsage;
  }
  directory::BankStandings standings;
  if (!open_directory(standings, err)) return kExitStartFailure;
  if (!decide(standings, answer)) {
    err << "blzwahl: " << answer.reason << "\n";
    return kExitStartFailure;
  }
  if (r.kind == AccountCommandKind::kIban) {
    if (answer.iban.empty()) {
      err << "blzwahl iban: " << headline(answer) << "\n";
      return answer.result == AccountResult::kValid ||
                     answer.result == AccountResult::kNotChecked
                 ? kExitNoChoice  // a rule of the bank's own: no IBAN here
                 : exit_status(answer);
    }
    out << checkdigit::iban_in_groups(answer.iban) << "\n";
    return kExitChosen;
  }
  out << headline(answer) << "\n";
  return exit_status(answer);
}

int run_file(const AccountRequest& r, std::ostream& out, std::ostream& err) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (r.file != "-") {
    file.open(r.file, std::ios::binary);
    if (!file) {
      err << "blzwahl check: " << shown_in_message(r.file)
          << ": nicht lesbar.\n";
      return kExitUsage;
    }
    in = &file;
  }
  directory::BankStandings standings;
  if (!open_directory(standings, err)) return kExitStartFailure;
  int status = kExitChosen;
  std::string line;
  while (std::getline(*in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = split(line);
    if (words.empty()) continue;
    AccountAnswer answer;
    if (read_words(words, answer) && !decide(standings, answer)) {
      err << "blzwahl: " << answer.reason << "\n";
      return kExitStartFailure;
    }
    if (!directory::account_accepted(answer.result)) status = kExitNoChoice;
    out << answer.sort_code << '\t' << answer.account << '\t'
        << directory::result_code(answer.result) << '\t' << answer.iban
        << '\t' << directory::account_sentence(answer) << '\n';
  }
  if (in->bad()) {
    err << "blzwahl check: " << shown_in_message(r.file)
        << ": Lesefehler.\n";
    return kExitUsage;
  }
  return status;
}

}  // namespace

int run_account_command(const AccountRequest& request, std::ostream& out,
                        std::ostream& err) {
  const int status = request.file.empty() ? run_one(request, out, err)
                                          : run_file(request, out, err);
  out.flush();
  if (!out) {
    err << "blzwahl: Die Ausgabe lässt sich nicht schreiben.\n";
    return kExitTransferFailure;
  }
  return status;
}

}  // namespace blz::app
