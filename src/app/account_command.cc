#include "app/account_command.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

#include "app/command_line.h"
#include "app/line_reader.h"
#include "checkdigit/iban.h"
#include "directory/bankfile/bank_file.h"
#include "directory/lookup/account_check.h"
#include "directory/lookup/bank_standings.h"
#include "directory/lookup/iban.h"
#include "shared/cp437.h"
#include "shared/os_error_text.h"

namespace blz::app {
namespace {

using directory::AccountAnswer;
using directory::AccountResult;

constexpr std::size_t kAccountResults =
    static_cast<std::size_t>(AccountResult::kDirectoryFailed) + 1;

template <typename Words>
std::string joined(const Words& words, std::size_t from,
                   std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) {
    if (!s.empty()) s += ' ';
    s += words[i];
  }
  return s;
}

// Reads the words of one account (see the header) into `answer`; false
// with answer.result kBadInput when they are none.
template <typename Words>
bool read_words(const Words& words, AccountAnswer& answer) {
  answer.clear();
  // The usual line: a sort code of 8 digits and the account.
  if (words.size() == 2 && words[0].size() == 8)
    return directory::read_account_input(words[0], words[1], answer);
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

// Decides one account; false when the directory could not be read. Its
// bank's standing is left in `bank`.
bool decide(directory::BankStandings& standings, AccountAnswer& answer,
            const directory::BankStanding** bank_out = nullptr) {
  const directory::BankStanding* bank = standings.find(answer.sort_code);
  if (bank_out != nullptr) *bank_out = bank;
  if (bank == nullptr) {
    answer.result = AccountResult::kDirectoryFailed;
    answer.reason = standings.error();
    return false;
  }
  directory::decide_account(*bank, answer);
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
  err << "blzwahl: " << standings.error() << "\n";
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

// The sentences of a file's results without their IBAN (it has a column
// of its own) depend only on the bank and the result: kept per bank, so
// that a long file builds each once.
class SentenceCache {
 public:
  const std::string& sentence(const directory::BankStanding* bank,
                              const AccountAnswer& a) {
    if (bank == nullptr) {
      bad_ = directory::account_sentence(a, false);
      return bad_;
    }
    if (bank->index >= known_.size()) known_.resize(bank->index + 1);
    std::string& s = known_[bank->index][static_cast<std::size_t>(a.result)];
    if (s.empty()) s = directory::account_sentence(a, false);
    return s;
  }

 private:
  std::string bad_;
  std::vector<std::array<std::string, kAccountResults>> known_;
};

// Splits `line` at spaces and tabs into `words` (views into `line`).
void split_words(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t from = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > from) words.emplace_back(line.substr(from, i - from));
  }
}

// The result lines go out in chunks of about this size.
constexpr std::size_t kOutputChunk = std::size_t{64} * 1024;

int run_file(const AccountRequest& r, std::ostream& out, std::ostream& err) {
  std::FILE* in = stdin;
  if (r.file != "-") {
    in = std::fopen(r.file.c_str(), "rb");
    if (in == nullptr) {
      err << "blzwahl check: " << shown_in_message(r.file) << ": "
          << os_error_text(errno) << ".\n";
      return kExitUsage;
    }
  }
  struct Closer {
    std::FILE* f;
    ~Closer() {
      if (f != stdin) std::fclose(f);
    }
  } closer{in};
  directory::BankStandings standings;
  if (!open_directory(standings, err)) return kExitStartFailure;
  int status = kExitChosen;
  LineReader reader(in);
  std::string_view line;
  std::vector<std::string_view> words;
  AccountAnswer answer;
  SentenceCache sentences;
  std::string result_line;
  while (reader.next(line)) {
    split_words(line, words);
    if (words.empty()) continue;
    const directory::BankStanding* bank = nullptr;
    if (read_words(words, answer) && !decide(standings, answer, &bank)) {
      err << "blzwahl: " << answer.reason << "\n";
      return kExitStartFailure;
    }
    if (!directory::account_accepted(answer.result)) status = kExitNoChoice;
    result_line += answer.sort_code;
    result_line += '\t';
    result_line += answer.account;
    result_line += '\t';
    result_line += directory::result_code(answer.result);
    result_line += '\t';
    result_line += answer.iban;
    result_line += '\t';
    result_line += sentences.sentence(bank, answer);
    result_line += '\n';
    if (result_line.size() >= kOutputChunk) {
      out.write(result_line.data(),
                static_cast<std::streamsize>(result_line.size()));
      result_line.clear();
    }
  }
  out.write(result_line.data(),
            static_cast<std::streamsize>(result_line.size()));
  const int error = errno;
  if (reader.failed()) {
    err << "blzwahl check: " << shown_in_message(r.file) << ": "
        << os_error_text(error) << ".\n";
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
