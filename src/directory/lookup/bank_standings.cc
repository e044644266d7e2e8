#include "directory/lookup/bank_standings.h"

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_record.h"
#include "directory/bankfile/directory_store.h"
#include "shared/cp437.h"

namespace blz::directory {

BankStandings::BankStandings() = default;
BankStandings::~BankStandings() = default;

bool BankStandings::open() {
  file_ = std::make_unique<isam::IndexedFile>(
      bank_file_path(), bank_file_description(), directory_store());
  status_ = file_->open(isam::OpenMode::kInput);
  return status_ == isam::kOk;
}

bool BankStandings::find(const std::string& sort_code, BankStanding& out) {
  if (auto it = known_.find(sort_code); it != known_.end()) {
    out = it->second;
    return true;
  }
  BankStanding standing;
  if (!read_bank(sort_code, standing)) return false;
  out = known_.emplace(sort_code, std::move(standing)).first->second;
  return true;
}

bool BankStandings::read_bank(const std::string& sort_code,
                              BankStanding& out) {
  BankRecord r;
  r.set_search_key(sort_code);
  isam::Status s = file_->start(isam::KeyRef::kAlternate,
                                isam::StartOp::kGreaterOrEqual, r.bytes(),
                                sort_code.size());
  if (s == isam::kOk) s = file_->read_next(r.bytes());
  if (s == isam::kOk && r.sort_code.view() == sort_code) {
    out.listed = true;
    out.name = cp437_to_utf8(trim_right(r.short_text.view()));
  } else if (s != isam::kOk && s != isam::kAtEnd && s != isam::kNotFound) {
    status_ = s;
    return false;
  }
  return true;
}

AccountAnswer check_account_in_directory(std::string_view sort_code,
                                         std::string_view account) {
  AccountAnswer answer;
  if (!read_account_input(sort_code, account, answer)) return answer;
  BankStandings standings;
  BankStanding bank;
  if (!standings.open() || !standings.find(answer.sort_code, bank)) {
    const isam::Status kept = bank_file_status();
    bank_file_status() = standings.status();
    answer.result = AccountResult::kDirectoryFailed;
    answer.reason = bank_file_error_text();
    bank_file_status() = kept;
    return answer;
  }
  decide_account(bank, answer);
  return answer;
}

}  // namespace blz::directory
