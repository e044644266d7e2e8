#include "transfer/import_apply.h"

#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "directory/bankfile/bank_file.h"
#include "shared/cp437.h"
#include "shared/digits.h"

namespace blz::transfer {
namespace {

bool ok() { return !directory::bank_file_failed(); }
bool status_is(const isam::Status& s) {
  return directory::bank_file_status() == s;
}
std::string status_text() { return directory::bank_file_status().str(); }

// Changes per batch of the bank file (see BatchedChanges).
constexpr std::size_t kBatchOperations = 2000;

std::string describe(const directory::BankRecord& r) {
  return cp437_to_utf8(r.sort_code.view()) + " " +
         cp437_to_utf8(r.key_text.trimmed());
}

// Holds back the signals that end the program while one record and its
// register entry are written, so that the two always agree.
class SignalHold {
 public:
  SignalHold() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalHold() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void fail(ApplyResult& result, const std::string& what) {
  result.failed = true;
  result.error = what + " (Status " + status_text() + ")";
}

bool rewrite_to(const directory::BankRecord& record) {
  directory::bank_record() = record;
  directory::rewrite_bank_record();
  return ok();
}

}  // namespace

bool read_whole_directory(std::vector<directory::BankRecord>& records) {
  records.clear();
  directory::bank_record().set_search_key(
      std::string(directory::kSearchKeyLength, '\0'));
  directory::start_bank_file(isam::StartOp::kGreaterOrEqual);
  if (directory::bank_file_status()[0] == '2') return true;  // empty
  if (!ok()) return false;
  for (;;) {
    directory::read_next_bank_record();
    if (directory::bank_file_status()[0] == '1') return true;
    if (!ok()) return false;
    records.push_back(directory::bank_record());
  }
}

LockOutcome lock_planned_records(const ImportPlan& plan, int wait_ms,
                                 std::string& what) {
  auto lock_one = [&](const directory::BankRecord& expected) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      directory::bank_record().set_search_key(expected.search_key());
      directory::read_bank_record_locked();
      if (ok()) {
        if (directory::bank_record().view() == expected.view())
          return LockOutcome::kLocked;
        return LockOutcome::kMoved;
      }
      if (directory::bank_file_status()[0] == '2') return LockOutcome::kMoved;
      if (!status_is(isam::kLocked)) return LockOutcome::kFailed;
      if (std::chrono::steady_clock::now() >= deadline)
        return LockOutcome::kBusy;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  auto check = [&](const directory::BankRecord& r) {
    LockOutcome outcome = lock_one(r);
    if (outcome != LockOutcome::kLocked) {
      what = describe(r);
      if (outcome == LockOutcome::kFailed)
        what += " (Status " + status_text() + ")";
      directory::commit_bank_file();
    }
    return outcome;
  };
  for (const auto& d : plan.deletes) {
    if (LockOutcome o = check(d.record); o != LockOutcome::kLocked) return o;
  }
  for (const auto& c : plan.changes) {
    if (LockOutcome o = check(c.before); o != LockOutcome::kLocked) return o;
  }
  return LockOutcome::kLocked;
}

namespace {

// The directory is written in batches (change groups of the bank file): each
// one transaction of at most kBatchOperations changes, so the import costs a
// few synced commits instead of several per record, and other users wait for
// the file no longer than one batch takes (milliseconds). The register
// learns of a batch's records only once the batch is committed; the commit
// and the register entries that follow it are written with the ending
// signals held back. A batch that does not commit (the program killed, a
// failed commit) leaves neither the directory nor the register changed.
class BatchedChanges {
 public:
  BatchedChanges(ImportRegister& register_file, ApplyResult& result,
                 ImportProgress& progress)
      : register_(register_file), result_(result), progress_(progress) {}
  ~BatchedChanges() { finish(); }

  // Opens a batch unless one is open. False (result failed) when the file
  // stays busy.
  bool ready() {
    if (open_ || result_.failed) return !result_.failed;
    directory::begin_bank_file_change_group();
    if (!ok()) {
      fail(result_, "Schreiben in die Datei " + directory::bank_file_path());
      return false;
    }
    open_ = true;
    ++begun_;
    return true;
  }
  // Counts the batches opened so far.
  std::size_t begun() const { return begun_; }
  // One change was made in the batch; it ends when full.
  void done(std::size_t ApplyResult::*counter) {
    if (counter != nullptr) ++(counted_.*counter);
    if (++operations_ >= kBatchOperations) finish();
  }
  // One step of the progress bar, drawn after the batch: drawing on a
  // terminal can block, and a batch never waits with the file held.
  void step() { ++steps_; }
  void put(const RegisterEntry& entry) { puts_.push_back(entry); }
  void drop(const Text<6>& id) { drops_.push_back(id); }

  // Commits the open batch, then enters its records in the register.
  void finish() {
    if (!open_) return;
    commit();
    for (; steps_ > 0; --steps_) progress_.step();
  }

 private:
  void commit() {
    SignalHold hold;
    open_ = false;
    operations_ = 0;
    directory::end_bank_file_change_group();
    if (!ok()) {
      if (!result_.failed) {
        fail(result_, "Schreiben in die Datei " + directory::bank_file_path());
      }
      clear();
      return;
    }
    result_.added += counted_.added;
    result_.changed += counted_.changed;
    result_.deleted += counted_.deleted;
    if (!register_.apply(drops_, puts_) && !result_.failed) {
      result_.failed = true;
      result_.error =
          "Das Import-Verzeichnis " + register_.path() +
          " l\xc3\xa4sst sich nicht fortschreiben: " + std::strerror(errno);
    }
    clear();
  }

  void clear() {
    counted_ = ApplyResult{};
    puts_.clear();
    drops_.clear();
  }

  ImportRegister& register_;
  ApplyResult& result_;
  ImportProgress& progress_;
  std::size_t steps_ = 0;
  bool open_ = false;
  std::size_t begun_ = 0;
  std::size_t operations_ = 0;
  ApplyResult counted_;  // added, changed, deleted of the open batch
  std::vector<RegisterEntry> puts_;
  std::vector<Text<6>> drops_;
};

// Record numbers for the additions, as directory::next_record_number gives
// them, but without asking the file each time: once it has answered one above
// the number this batch wrote last, that number is the highest in the file, and
// as nobody else can write during the batch, each further answer would be
// one above the previous addition's.
class RecordNumbers {
 public:
  explicit RecordNumbers(const BatchedChanges& batch) : batch_(batch) {}

  // The number for the next addition, in the record area's record_number.
  void next() {
    if (batch_.begun() != batch_seen_) {
      batch_seen_ = batch_.begun();
      counting_ = false;
      last_written_ = -1;
    }
    Text<8>& number = directory::bank_record().record_number;
    if (counting_ && last_written_ < kHighestNumber) {
      store_digits(number.data(), directory::kRecordNumberLength,
                   last_written_ + 1);
      return;
    }
    directory::next_record_number();
    counting_ = last_written_ >= 0 &&
                digits_value(number.data(), directory::kRecordNumberLength) ==
                    last_written_ + 1;
  }
  // The addition was written under the number next() gave.
  void written(const Text<8>& number) {
    last_written_ = digits_value(number.data(), directory::kRecordNumberLength);
  }
  // It was not: ask the file again next time.
  void refused() { counting_ = false; }

 private:
  static constexpr std::int64_t kHighestNumber = 99999999;

  const BatchedChanges& batch_;
  std::size_t batch_seen_ = 0;
  bool counting_ = false;
  std::int64_t last_written_ = -1;
};

}  // namespace

ApplyResult apply_plan(const ImportPlan& plan, ImportRegister& register_file,
                       ImportProgress& progress) {
  ApplyResult result;
  auto register_failed = [&] {
    result.failed = true;
    result.error =
        "Das Import-Verzeichnis " + register_file.path() +
        " l\xc3\xa4sst sich nicht fortschreiben: " + std::strerror(errno);
  };
  BatchedChanges batch(register_file, result, progress);
  RecordNumbers numbers(batch);

  for (const auto& d : plan.deletes) {
    if (!batch.ready()) break;
    directory::bank_record() = d.record;
    directory::delete_bank_record();
    if (!ok() && directory::bank_file_status()[0] != '2') {
      fail(result, "L\xc3\xb6schen von " + describe(d.record));
      break;
    }
    batch.drop(d.record_id);
    batch.done(ok() ? &ApplyResult::deleted : nullptr);
    batch.step();
  }

  // Changes, in rounds: one whose new key another record still holds waits
  // for the next round; when a round makes no progress (keys that trade
  // places), one record steps aside to a temporary key.
  std::vector<const ImportPlan::Change*> pending;
  for (const auto& c : plan.changes) pending.push_back(&c);
  while (!result.failed && !pending.empty()) {
    std::vector<const ImportPlan::Change*> waiting;
    for (const ImportPlan::Change* c : pending) {
      if (!batch.ready()) break;
      if (rewrite_to(c->after)) {
        batch.put(
            {RegisterState::kImported, c->edition->record_id, c->edition_copy});
        batch.done(&ApplyResult::changed);
        batch.step();
      } else if (status_is(isam::kDuplicate)) {
        waiting.push_back(c);
      } else {
        fail(result, "\xc3\x84ndern von " + describe(c->before));
        break;
      }
    }
    if (result.failed) break;
    if (waiting.size() == pending.size()) {
      if (!batch.ready()) break;
      directory::BankRecord aside = waiting.front()->before;
      aside.key_text = "~" + aside.record_number.str();
      if (!rewrite_to(aside)) {
        fail(result, "\xc3\x84ndern von " + describe(waiting.front()->before));
        break;
      }
      batch.done(nullptr);
    }
    pending.swap(waiting);
  }

  for (const auto& a : plan.adds) {
    if (result.failed || !batch.ready()) break;
    // A number or key another user took meanwhile gives "22": the number
    // is asked for again; a key still taken after that is reported.
    bool written = false;
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
      numbers.next();
      const Text<8> number = directory::bank_record().record_number;
      directory::bank_record() = a.record;
      directory::bank_record().record_number = number;
      directory::write_bank_record();
      if (ok()) {
        written = true;
        numbers.written(number);
      } else {
        numbers.refused();
        if (!status_is(isam::kDuplicate)) break;
      }
    }
    if (written) {
      batch.put({RegisterState::kImported, a.edition->record_id,
                 directory::bank_record()});
      batch.done(&ApplyResult::added);
    } else if (status_is(isam::kDuplicate)) {
      result.skipped.push_back(
          "Zeile " + std::to_string(a.edition->line) + ": " +
          describe(a.record) +
          " nicht angelegt, der Suchbegriff ist inzwischen vergeben.");
    } else {
      fail(result, "Anlegen von " + describe(a.record));
    }
    batch.step();
  }
  batch.finish();

  if (!result.failed) {
    for (const RegisterEntry& e : plan.register_puts) {
      if (!register_file.put(e)) {
        register_failed();
        break;
      }
    }
    for (const Text<6>& id : plan.register_drops) {
      if (!register_file.drop(id)) {
        register_failed();
        break;
      }
    }
  }
  directory::commit_bank_file();
  return result;
}

}  // namespace blz::transfer
