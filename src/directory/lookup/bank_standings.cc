/*
 * Answers what the bank file and the recorded facts say about a sort code, and keeps each answer
 * in memory. find reads through file_, so open has to succeed first. It looks in a hash table of
 * indexes into banks_ and calls read_bank on a miss, which joins a keyed read of the file with a
 * look-up of the facts. A failure in read_bank adds nothing to the table, so the same sort code is
 * read again next time.
 */
#include "directory/lookup/bank_standings.h"

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_record.h"
#include "directory/bankfile/directory_store.h"
#include "shared/cp437.h"
#include "shared/fixed_text.h"

namespace blz::directory {

BankStandings::BankStandings() = default;
BankStandings::~BankStandings() = default;

bool BankStandings::open() {
  file_ = std::make_unique<isam::IndexedFile>(
      bank_file_path(), bank_file_description(), directory_store());
  status_ = file_->open(isam::OpenMode::kInput);
  if (status_ == isam::kOk) return true;
  const Text<2> kept = bank_file_status();
  // The error sentence is made from the shared file status, so that status is lent this one and
  // then put back for its other users.
  bank_file_status() = status_;
  error_ = bank_file_error_text();
  bank_file_status() = kept;
  return false;
}

// Needs a table that is not empty and whose size is a power of two, since the mask picks the slot.
// The probe ends because at least half of the slots are empty.
std::size_t BankStandings::slot_of(std::uint32_t number) const {
  const std::size_t mask = slots_.size() - 1;
  // The product wraps at 32 bits: that is the hash.
  std::size_t i = static_cast<std::uint32_t>(number * 2654435761u) & mask;
  while (slots_[i].number_plus_one != 0 &&
         slots_[i].number_plus_one != number + 1)
    i = (i + 1) & mask;
  return i;
}

const BankStanding* BankStandings::find(std::string_view sort_code) {
  std::uint32_t number = 0;
  for (char c : sort_code) number = number * 10 + static_cast<unsigned>(c - '0');
  if (slots_.empty()) slots_.resize(1024);
  std::size_t slot = slot_of(number);
  if (slots_[slot].number_plus_one != 0) return &banks_[slots_[slot].index];
  BankStanding standing;
  if (!read_bank(sort_code, standing)) return nullptr;
  standing.index = banks_.size();
  banks_.push_back(std::move(standing));
  // The 513th bank makes 2 * 513 = 1026 > 1024, so the table grows to 2048. Every slot depends on
  // the mask, so the old entries are placed anew and the new bank's slot is looked for again.
  if (2 * banks_.size() > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.number_plus_one != 0) slots_[slot_of(s.number_plus_one - 1)] = s;
    slot = slot_of(number);
  }
  slots_[slot] = Slot{number + 1, static_cast<std::uint32_t>(banks_.size() - 1)};
  return &banks_.back();
}

bool BankStandings::read_bank(std::string_view sort_code,
                              BankStanding& out) {
  BankRecord r;
  r.set_search_key(sort_code);
  isam::Status s = file_->start(isam::KeyRef::kAlternate,
                                isam::StartOp::kGreaterOrEqual, r.bytes(),
                                sort_code.size());
  if (s == isam::kOk) s = file_->read_next(r.bytes());
  // The start may land on the next higher sort code, so only an equal one counts as listed.
  // Reaching the end or finding no key is an answer, not a failure.
  if (s == isam::kOk && r.sort_code.view() == sort_code) {
    out.listed = true;
  } else if (s != isam::kOk && s != isam::kAtEnd && s != isam::kNotFound) {
    status_ = s;
    const Text<2> kept = bank_file_status();
    bank_file_status() = status_;
    error_ = bank_file_error_text();
    bank_file_status() = kept;
    return false;
  }
  transfer::BankFacts facts;
  switch (facts_.look_up(sort_code, facts)) {
    case transfer::FactsAnswer::kFound:
      out.facts_known = true;
      out.method = std::string(facts.method.view());
      out.deleted = facts.deleted();
      if (facts.has_successor()) out.successor = std::string(facts.successor.view());
      out.iban_rule = std::string(trim_right(facts.iban_rule.view()));
      break;
    case transfer::FactsAnswer::kUnknown:
      // No edition lists it: a bank added by hand, or no bank at all.
      out.facts_known = true;
      out.by_hand = out.listed;
      break;
    case transfer::FactsAnswer::kNotKnownYet: break;
    case transfer::FactsAnswer::kFailed:
      status_ = isam::kIoError;
      error_ = facts_.error();
      return false;
  }
  return true;
}

AccountAnswer check_account_in_directory(std::string_view sort_code,
                                         std::string_view account) {
  AccountAnswer answer;
  if (!read_account_input(sort_code, account, answer)) return answer;
  BankStandings standings;
  const BankStanding* bank =
      standings.open() ? standings.find(answer.sort_code) : nullptr;
  if (bank == nullptr) {
    answer.result = AccountResult::kDirectoryFailed;
    answer.reason = standings.error();
    return answer;
  }
  decide_account(*bank, answer);
  return answer;
}

}  // namespace blz::directory
