#include "directory/import_apply.h"

#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "directory/bank_file.h"
#include "shared/cp437.h"

namespace blz::directory {
namespace {

bool ok() { return !bank_file_failed(); }
bool status_is(const char* s) { return bank_file_status() == s; }
std::string status_text() { return bank_file_status().str(); }

std::string describe(const BankRecord& r) {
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

bool rewrite_to(const BankRecord& record) {
  bank_record() = record;
  rewrite_bank_record();
  return ok();
}

}  // namespace

bool read_whole_directory(std::vector<BankRecord>& records) {
  records.clear();
  bank_record().set_search_key(std::string(kSearchKeyLength, '\0'));
  start_bank_file(isam::StartOp::kGreaterOrEqual);
  if (bank_file_status()[0] == '2') return true;  // empty
  if (!ok()) return false;
  for (;;) {
    read_next_bank_record();
    if (bank_file_status()[0] == '1') return true;
    if (!ok()) return false;
    records.push_back(bank_record());
  }
}

LockOutcome lock_planned_records(const ImportPlan& plan, int wait_ms,
                                 std::string& what) {
  auto lock_one = [&](const BankRecord& expected) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(wait_ms);
    for (;;) {
      bank_record().set_search_key(expected.search_key());
      read_bank_record_locked();
      if (ok()) {
        if (bank_record().view() == expected.view()) return LockOutcome::kLocked;
        return LockOutcome::kMoved;
      }
      if (bank_file_status()[0] == '2') return LockOutcome::kMoved;
      if (!status_is("9D")) return LockOutcome::kFailed;
      if (std::chrono::steady_clock::now() >= deadline) return LockOutcome::kBusy;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  auto check = [&](const BankRecord& r) {
    LockOutcome outcome = lock_one(r);
    if (outcome != LockOutcome::kLocked) {
      what = describe(r);
      if (outcome == LockOutcome::kFailed) what += " (Status " + status_text() + ")";
      commit_bank_file();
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

ApplyResult apply_plan(const ImportPlan& plan, ImportRegister& register_file,
                       ImportProgress& progress) {
  ApplyResult result;
  auto register_failed = [&] {
    result.failed = true;
    result.error = "Das Import-Verzeichnis " + register_file.path() +
                   " l\xc3\xa4sst sich nicht fortschreiben: " +
                   std::strerror(errno);
  };

  for (const auto& d : plan.deletes) {
    SignalHold hold;
    bank_record() = d.record;
    delete_bank_record();
    if (!ok() && bank_file_status()[0] != '2') {
      fail(result, "L\xc3\xb6schen von " + describe(d.record));
      break;
    }
    if (ok()) ++result.deleted;
    if (!register_file.drop(d.record_id)) register_failed();
    progress.step();
    if (result.failed) break;
  }

  // Changes, in rounds: one whose new key another record still holds waits
  // for the next round; when a round makes no progress (keys that trade
  // places), one record steps aside to a temporary key.
  std::vector<const ImportPlan::Change*> pending;
  for (const auto& c : plan.changes) pending.push_back(&c);
  while (!result.failed && !pending.empty()) {
    std::vector<const ImportPlan::Change*> waiting;
    for (const ImportPlan::Change* c : pending) {
      SignalHold hold;
      if (rewrite_to(c->after)) {
        ++result.changed;
        if (!register_file.put({RegisterState::kImported, c->edition->record_id,
                                c->edition_copy})) {
          register_failed();
          break;
        }
        progress.step();
      } else if (status_is("22")) {
        waiting.push_back(c);
      } else {
        fail(result, "\xc3\x84ndern von " + describe(c->before));
        break;
      }
    }
    if (result.failed) break;
    if (waiting.size() == pending.size()) {
      BankRecord aside = waiting.front()->before;
      aside.key_text = "~" + aside.record_number.str();
      if (!rewrite_to(aside)) {
        fail(result, "\xc3\x84ndern von " + describe(waiting.front()->before));
        break;
      }
    }
    pending.swap(waiting);
  }

  for (const auto& a : plan.adds) {
    if (result.failed) break;
    SignalHold hold;
    // A number or key another user took meanwhile gives "22": the number
    // is asked for again; a key still taken after that is reported.
    bool written = false;
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
      next_record_number();
      const Text<8> number = bank_record().record_number;
      bank_record() = a.record;
      bank_record().record_number = number;
      write_bank_record();
      if (ok()) {
        written = true;
      } else if (!status_is("22")) {
        break;
      }
    }
    if (written) {
      ++result.added;
      if (!register_file.put(
              {RegisterState::kImported, a.edition->record_id, bank_record()})) {
        register_failed();
      }
    } else if (status_is("22")) {
      result.skipped.push_back(
          "Zeile " + std::to_string(a.edition->line) + ": " +
          describe(a.record) +
          " nicht angelegt, der Suchbegriff ist inzwischen vergeben.");
    } else {
      fail(result, "Anlegen von " + describe(a.record));
    }
    progress.step();
  }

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
  commit_bank_file();
  return result;
}

}  // namespace blz::directory
