#include "transfer/bank_facts.h"

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/directory_store.h"
#include "platform/isam/indexed_file.h"
#include "shared/cp437.h"
#include "shared/digits.h"
#include "transfer/import_register.h"

namespace blz::transfer {
namespace {

std::string told(const std::string& shown, const isam::IndexedFile& f) {
  std::string text = shown + ": " + f.failure_meaning() + " (Status " +
                     f.status().str() + ")";
  if (!f.failure_text().empty()) {
    text += ": " + shown_in_message(f.failure_text());
  }
  return text;
}

}  // namespace

BankFactsReader::BankFactsReader(std::string folder)
    : folder_(std::move(folder)) {}

BankFactsReader::~BankFactsReader() {
  register_.reset();  // a part goes before its file
  bank_.reset();
}

bool BankFactsReader::open() {
  const isam::Store store = directory::directory_store();
  const std::string path = folder_.empty()         ? "blz.idd"
                           : folder_.back() == '/' ? folder_ + "blz.idd"
                                                   : folder_ + "/blz.idd";
  const std::string shown = !store.keeps_files_beside_path()
                                ? "blz.idd (in der Datenbank)"
                                : shown_in_message(path);
  register_.reset();
  bank_ = std::make_unique<isam::IndexedFile>(
      path, directory::bank_file_description(), store);
  isam::Status s = bank_->open(isam::OpenMode::kInput);
  if (s == isam::kMissing) return true;  // never imported: not known yet
  if (s != isam::kOk) {
    error_ = told(shown, *bank_);
    bank_.reset();
    return false;
  }
  register_ = std::make_unique<isam::IndexedFile>(*bank_, kRegisterPart,
                                                  register_description());
  s = register_->open(isam::OpenMode::kInput);
  if (s == isam::kMissing) {
    register_.reset();  // layout 1: the facts are not kept
    return true;
  }
  if (s != isam::kOk) {
    error_ = told(shown, *register_);
    register_.reset();
    bank_.reset();
    return false;
  }
  return true;
}

FactsAnswer BankFactsReader::look_up(std::string_view sort_code,
                                     BankFacts& facts) {
  if (sort_code.size() != 8 || !all_digits(sort_code.data(), 8)) {
    return FactsAnswer::kUnknown;
  }
  if (bank_ == nullptr && !open()) return FactsAnswer::kFailed;
  if (register_ == nullptr) return FactsAnswer::kNotKnownYet;
  // The entries of the code, in the order of the alternate key (the code,
  // then the Datensatznummer): one keyed start, and a read or two.
  std::string record = register_key_of_sort_code(sort_code);
  isam::Status s = register_->start(isam::KeyRef::kAlternate,
                                    isam::StartOp::kGreaterOrEqual,
                                    record.data(), 8);
  if (s == isam::kNotFound) return FactsAnswer::kUnknown;
  bool listed = false;
  while (s == isam::kOk) {
    s = register_->read_next(record.data());
    if (s != isam::kOk) break;
    RegisterEntry entry;
    if (!decode_register_entry(record, entry) ||
        entry.facts.sort_code.view() != sort_code) {
      break;
    }
    listed = true;
    if (entry.facts_known) {
      facts = entry.facts;
      return FactsAnswer::kFound;
    }
  }
  if (s != isam::kOk && s != isam::kAtEnd) {
    error_ = told(!bank_->store().keeps_files_beside_path() ? "blz.idd (in der Datenbank)"
                                               : shown_in_message(bank_->path()),
                  *register_);
    return FactsAnswer::kFailed;
  }
  return listed ? FactsAnswer::kNotKnownYet : FactsAnswer::kUnknown;
}

}  // namespace blz::transfer
