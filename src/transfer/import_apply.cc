#include "transfer/import_apply.h"

#include <chrono>
#include <thread>

#include "directory/bankfile/bank_file.h"
#include "shared/digits.h"
#include "transfer/directory_layout.h"

namespace blz::transfer {
namespace {

bool ok() { return !directory::bank_file_failed(); }
bool status_is(const isam::Status& s) {
  return directory::bank_file_status() == s;
}

// Notes the first failure only: what went wrong first is what is reported.
void fail(ApplyResult& result, std::string what) {
  if (result.failed) return;
  if (!what.empty() && what.back() == '.') what.pop_back();
  result.failed = true;
  result.error = std::move(what);
}

// What failed, then the file, the cause and the status, as a command line
// tool tells them.
void fail_with_status(ApplyResult& result, const std::string& what) {
  fail(result, what + ": " + directory::bank_file_error_text());
}

bool rewrite_to(const directory::BankRecord& record) {
  directory::bank_record() = record;
  directory::rewrite_bank_record();
  return ok();
}

// Reads `expected` by its search key with a lock, retrying while another
// user holds it, for up to `wait_ms`.
LockOutcome lock_one(const directory::BankRecord& expected, int wait_ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    directory::bank_record().set_search_key(expected.search_key());
    directory::read_bank_record_locked();
    if (ok()) {
      return directory::bank_record().view() == expected.view()
                 ? LockOutcome::kLocked
                 : LockOutcome::kMoved;
    }
    if (directory::bank_file_status()[0] == '2') return LockOutcome::kMoved;
    if (!status_is(isam::kLocked)) return LockOutcome::kFailed;
    if (std::chrono::steady_clock::now() >= deadline) return LockOutcome::kBusy;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string lock_message(LockOutcome outcome,
                         const directory::BankRecord& record) {
  const std::string what = "Der Satz " + describe(record);
  switch (outcome) {
    case LockOutcome::kBusy:
      return what + " ist von einem anderen Benutzer gesperrt.";
    case LockOutcome::kMoved:
      return what + " wird gerade von anderen Benutzern ge\xc3\xa4ndert.";
    default:
      return what + " l\xc3\xa4sst sich nicht lesen: " +
             directory::bank_file_error_text() +
             (directory::bank_file_status() == isam::kDamaged ? "" : ".");
  }
}

}  // namespace

LockOutcome lock_planned_records(const ImportSources& sources,
                                 const DirectorySurvey& survey,
                                 const ImportPlan& plan, int wait_ms,
                                 std::string& message) {
  auto check = [&](std::uint32_t id) {
    directory::BankRecord expected;
    LockOutcome outcome = LockOutcome::kFailed;
    if (!record_in_directory(sources, survey, id, expected)) {
      message = sources.register_file.error();
    } else {
      outcome = lock_one(expected, wait_ms);
      if (outcome != LockOutcome::kLocked) {
        message = lock_message(outcome, expected);
      }
    }
    if (outcome != LockOutcome::kLocked) directory::commit_bank_file();
    return outcome;
  };
  for (std::uint32_t id : survey.deletes) {
    if (LockOutcome o = check(id); o != LockOutcome::kLocked) return o;
  }
  for (std::uint32_t id : plan.changes) {
    if (LockOutcome o = check(id); o != LockOutcome::kLocked) return o;
  }
  return LockOutcome::kLocked;
}

std::size_t apply_steps(const DirectorySurvey& survey, const ImportPlan& plan) {
  return survey.deletes.size() + plan.changes.size() + plan.adds;
}

namespace {

// The directory is written in batches (change groups of the bank file): each
// one transaction of at most kBatchOperations changes, so the import costs a
// few synced commits instead of several per record, and other users wait for
// the file no longer than one batch takes. A batch's register entries are
// written into the register (a part of the bank file) just before its
// commit, in its transaction: the two are committed together. A batch that
// does not commit (the program killed, a failed commit, a full disk, an
// edition that changed while it was read) leaves neither the directory nor
// the register changed.
class BatchedChanges {
 public:
  BatchedChanges(const ImportSources& sources, ApplyResult& result,
                 ImportProgress& progress)
      : sources_(sources), result_(result), progress_(progress) {}
  ~BatchedChanges() { finish(); }

  // Opens a batch unless one is open. False (result failed) when the file
  // stays busy or the import has failed.
  bool ready() {
    if (open_ || result_.failed) return !result_.failed;
    directory::begin_bank_file_change_group();
    if (!ok()) {
      fail_with_status(result_, "Schreiben in die Datei");
      return false;
    }
    open_ = true;
    ++begun_;
    return true;
  }
  // Counts the batches opened so far.
  std::size_t begun() const { return begun_; }
  // Counts the batches committed so far.
  std::size_t committed() const { return committed_; }
  // How many more changes the open batch takes.
  std::size_t room() const { return kBatchOperations - operations_; }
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

  // Commits the open batch, then enters its records in the register. When
  // the import has failed meanwhile, the batch is rolled back instead.
  void finish() {
    if (!open_) return;
    if (result_.failed) {
      abandon();
    } else {
      commit();
    }
    for (; steps_ > 0; --steps_) progress_.step();
  }

 private:
  void commit() {
    // What the batch took from the edition is only kept while the file is
    // as it was checked.
    std::string changed;
    if (!sources_.edition.unchanged(changed)) {
      fail(result_, changed);
      abandon();
      return;
    }
    // The register's entries of the batch, in its transaction.
    if (!sources_.register_file.apply(drops_, puts_)) {
      fail(result_, sources_.register_file.error());
      abandon();
      return;
    }
    open_ = false;
    operations_ = 0;
    directory::end_bank_file_change_group();
    if (!ok()) {
      fail_with_status(result_, "Schreiben in die Datei");
      clear();
      return;
    }
    ++committed_;
    result_.committed_batches = committed_;
    result_.added += counted_.added;
    result_.changed += counted_.changed;
    result_.deleted += counted_.deleted;
    clear();
  }

  // Closing the bank file with the batch open rolls it back.
  void abandon() {
    directory::close_bank_file_quietly();
    open_ = false;
    operations_ = 0;
    clear();
  }

  void clear() {
    counted_ = ApplyResult{};
    puts_.clear();
    drops_.clear();
  }

  const ImportSources& sources_;
  ApplyResult& result_;
  ImportProgress& progress_;
  std::size_t steps_ = 0;
  bool open_ = false;
  std::size_t begun_ = 0;
  std::size_t committed_ = 0;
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
constexpr std::int64_t kHighestRecordNumber = 99999999;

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
    if (counting_ && last_written_ < kHighestRecordNumber) {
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
  const BatchedChanges& batch_;
  std::size_t batch_seen_ = 0;
  bool counting_ = false;
  std::int64_t last_written_ = -1;
};

// Whether the additions fill a directory that keeps next to nothing else:
// then they are written with the key index left out, and the index is made
// once at the end, from keys in order, which costs about half of keeping it
// with every addition. Stopped before that, the directory lacks the index
// only; its next open for changing makes it (open_bank_file).
bool loads_without_key_index(const DirectorySurvey& survey,
                             const ImportPlan& plan) {
  const std::size_t staying = survey.kept_by_hand + survey.kept_changed +
                              plan.changes.size() + plan.unchanged;
  return plan.adds > 0 && staying <= plan.adds / 4;
}

// Writes a plan phase by phase: deletions, changes, additions, and the
// register entries that go with no change of the directory.
class PlanWriter {
 public:
  PlanWriter(const ImportSources& sources, const DirectorySurvey& survey,
             const ImportPlan& plan, ImportProgress& progress)
      : sources_(sources),
        survey_(survey),
        plan_(plan),
        batch_(sources, result_, progress),
        numbers_(batch_) {}

  ApplyResult run() {
    const bool without_key_index = loads_without_key_index(survey_, plan_);
    // The batches reach the medium together, at end_load (before the
    // summary says what was done); a batch that fails closes the bank
    // file, which ends the load as well.
    if (isam::IndexedFile* bank = directory::bank_indexed_file()) {
      bank->begin_load();
    }
    // In the first batch: undone with it when nothing is committed.
    if (without_key_index && batch_.ready()) {
      directory::bank_indexed_file()->drop_key_index();
    }
    delete_records();
    change_records();
    add_records();
    update_register();
    batch_.finish();
    directory::commit_bank_file();
    if (without_key_index) make_key_index_again();
    end_load();
    return std::move(result_);
  }

 private:
  void delete_records();
  void change_records();
  bool change_round(std::vector<std::uint32_t>& pending,
                    std::vector<std::uint32_t>& waiting);
  void step_aside(std::uint32_t id);
  void add_records();
  void add_pending();
  void add_record(const EditionRecord& line);
  bool updated(std::uint32_t id, EditionRecord& line, Update& update);
  void update_register();
  void make_key_index_again();
  void end_load();

  const ImportSources& sources_;
  const DirectorySurvey& survey_;
  const ImportPlan& plan_;
  ApplyResult result_;
  BatchedChanges batch_;
  RecordNumbers numbers_;
  PlaceFolds folds_;
  // Additions written together (add_pending): one round trip for many
  // where the directory lives in a database.
  static constexpr std::size_t kAddsAtOnce = 500;
  std::vector<EditionRecord> pending_;
};

void PlanWriter::delete_records() {
  for (std::uint32_t id : survey_.deletes) {
    if (!batch_.ready()) return;
    directory::BankRecord record;
    if (!record_in_directory(sources_, survey_, id, record)) {
      fail(result_, sources_.register_file.error());
      return;
    }
    directory::bank_record() = record;
    directory::delete_bank_record();
    if (!ok() && directory::bank_file_status()[0] != '2') {
      fail_with_status(result_, "L\xc3\xb6schen von " + describe(record));
      return;
    }
    batch_.drop(record_id_text(id));
    batch_.done(ok() ? &ApplyResult::deleted : nullptr);
    batch_.step();
  }
}

// The records of a planned change, made again from the edition's line.
bool PlanWriter::updated(std::uint32_t id, EditionRecord& line,
                         Update& update) {
  std::string error;
  if (!sources_.edition.read_record(sources_.index, id, line, error)) {
    fail(result_, error);
    return false;
  }
  if (!planned_update(sources_, survey_, plan_, line, folds_, update)) {
    fail(result_, sources_.register_file.error());
    return false;
  }
  return true;
}

// Changes, in rounds: one whose new key another record still holds waits
// for the next round; when a round makes no progress (keys that trade
// places), one record steps aside to a temporary key.
void PlanWriter::change_records() {
  std::vector<std::uint32_t> pending = plan_.changes;
  std::vector<std::uint32_t> waiting;
  while (!result_.failed && !pending.empty()) {
    if (!change_round(pending, waiting)) return;
    if (waiting.size() == pending.size()) step_aside(waiting.front());
    pending.swap(waiting);
  }
}

bool PlanWriter::change_round(std::vector<std::uint32_t>& pending,
                              std::vector<std::uint32_t>& waiting) {
  waiting.clear();
  for (std::uint32_t id : pending) {
    EditionRecord line;
    Update update;
    if (!batch_.ready() || !updated(id, line, update)) return false;
    if (rewrite_to(update.after)) {
      batch_.put(register_entry(line, update.theirs));
      batch_.done(&ApplyResult::changed);
      batch_.step();
    } else if (status_is(isam::kDuplicate)) {
      waiting.push_back(id);
    } else {
      fail_with_status(result_,
                       "\xc3\x84ndern von " + describe(update.before));
      return false;
    }
  }
  return true;
}

void PlanWriter::step_aside(std::uint32_t id) {
  directory::BankRecord aside;
  if (!batch_.ready()) return;
  if (!record_in_directory(sources_, survey_, id, aside)) {
    fail(result_, sources_.register_file.error());
    return;
  }
  const std::string what = "\xc3\x84ndern von " + describe(aside);
  aside.key_text = "~" + aside.record_number.str();
  if (!rewrite_to(aside)) {
    fail_with_status(result_, what);
    return;
  }
  batch_.done(nullptr);
}

void PlanWriter::add_records() {
  if (result_.failed || plan_.adds == 0) return;
  std::string error;
  const bool read = sources_.edition.read_lines(
      sources_.index,
      [&](const EditionRecord& line, std::uint32_t) {
        if (plan_.action(line.id_value) == LineAction::kAdd) {
          pending_.push_back(line);
          if (pending_.size() == kAddsAtOnce) add_pending();
        }
        return !result_.failed;
      },
      error);
  if (!read && !result_.failed) fail(result_, error);
  if (!result_.failed) add_pending();
}

// The pending additions, as many at once as the open batch takes, each
// under the number add_record would have given it; one that is refused
// ("22": another user took its number or its key meanwhile) goes the way
// of add_record, which asks for a number again or reports it.
void PlanWriter::add_pending() {
  std::size_t done = 0;
  while (done < pending_.size() && !result_.failed && batch_.ready()) {
    std::size_t n = std::min(pending_.size() - done, batch_.room());
    // The numbers one after another from the next one: nobody else writes
    // while the batch is open.
    numbers_.next();
    const std::int64_t first =
        digits_value(directory::bank_record().record_number.data(),
                     directory::kRecordNumberLength);
    n = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(n), kHighestRecordNumber - first + 1));
    if (n == 0) n = 1;  // the last number: one at a time from here
    std::vector<directory::BankRecord> records;
    records.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      records.push_back(planned_addition(plan_, pending_[done + i], folds_));
      store_digits(records.back().record_number.data(),
                   directory::kRecordNumberLength,
                   first + static_cast<std::int64_t>(i));
    }
    std::vector<Text<2>> statuses;
    directory::write_bank_records(records, &statuses);
    for (std::size_t i = 0; i < n && !result_.failed; ++i) {
      const EditionRecord& line = pending_[done + i];
      if (statuses[i] == isam::kOk) {
        numbers_.written(records[i].record_number);
        batch_.put(register_entry(line, records[i]));
        batch_.done(&ApplyResult::added);
        batch_.step();
      } else if (statuses[i] == isam::kDuplicate) {
        numbers_.refused();
        add_record(line);
      } else {
        directory::bank_file_status() = statuses[i];
        fail_with_status(result_, "Anlegen von " + describe(records[i]));
      }
    }
    done += n;
  }
  pending_.clear();
}

void PlanWriter::add_record(const EditionRecord& line) {
  if (!batch_.ready()) return;
  const directory::BankRecord record = planned_addition(plan_, line, folds_);
  // A number or key another user took meanwhile gives "22": the number
  // is asked for again; a key still taken after that is reported.
  bool written = false;
  for (int attempt = 0; attempt < 3 && !written; ++attempt) {
    numbers_.next();
    const Text<8> number = directory::bank_record().record_number;
    directory::bank_record() = record;
    directory::bank_record().record_number = number;
    directory::write_bank_record();
    if (ok()) {
      written = true;
      numbers_.written(number);
    } else {
      numbers_.refused();
      if (!status_is(isam::kDuplicate)) break;
    }
  }
  if (written) {
    batch_.put(register_entry(line, directory::bank_record()));
    batch_.done(&ApplyResult::added);
  } else if (status_is(isam::kDuplicate)) {
    result_.skipped.push_back(
        "Zeile " + std::to_string(line.line) + ": " + describe(record) +
        " nicht angelegt, der Suchbegriff ist inzwischen vergeben.");
  } else {
    fail_with_status(result_, "Anlegen von " + describe(record));
  }
  batch_.step();
}

// Entries that change nothing in the directory, in the last batches: with
// the last changes of the directory, or in batches of their own.
void PlanWriter::update_register() {
  for (const Text<6>& id : survey_.register_drops) {
    if (!batch_.ready()) return;
    batch_.drop(id);
    batch_.done(nullptr);
  }
  for (const auto* puts : {&survey_.register_puts, &plan_.register_puts}) {
    for (const RegisterEntry& e : *puts) {
      if (!batch_.ready()) return;
      batch_.put(e);
      batch_.done(nullptr);
    }
  }
}

// After the last batch, in a transaction of its own. A batch that failed
// closed the bank file: then its next open makes the index.
void PlanWriter::make_key_index_again() {
  isam::IndexedFile* bank = directory::bank_indexed_file();
  if (bank == nullptr) return;
  std::string error;
  if (!make_key_index(*bank, error)) {
    if (error.ends_with('.')) error.pop_back();
    fail(result_, error);
  }
}

// Every batch committed is on the medium once this succeeds.
void PlanWriter::end_load() {
  isam::IndexedFile* bank = directory::bank_indexed_file();
  if (bank == nullptr || bank->end_load() == isam::kOk) return;
  fail(result_, "Die \xc3\x84nderungen in " +
                    directory::bank_file_shown_path() +
                    " lassen sich nicht auf den Datentr\xc3\xa4ger "
                    "schreiben: " +
                    bank->failure_meaning() + " (Status " +
                    bank->status().str() + ")");
}

}  // namespace

ApplyResult apply_plan(const ImportSources& sources,
                       const DirectorySurvey& survey, const ImportPlan& plan,
                       ImportProgress& progress) {
  return PlanWriter(sources, survey, plan, progress).run();
}

}  // namespace blz::transfer
