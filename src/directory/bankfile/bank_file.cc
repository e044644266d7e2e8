#include "directory/bankfile/bank_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "directory/bankfile/bank_file_messages.h"
#include "directory/bankfile/directory_store.h"
#include "directory/bankfile/fold_search_key.h"
#include "platform/isam/find_each.h"
#include "shared/cp437.h"
#include "shared/digits.h"

namespace blz::directory {
namespace {

using isam::IndexedFile;
using isam::KeyRef;
using isam::OpenMode;

constexpr const char* kDefaultPath = "blz.idd";

struct BankFileState {
  BankRecord record;
  Text<2> status;
  std::string path = kDefaultPath;
  std::unique_ptr<IndexedFile> file;
  isam::Store store;       // where the file opened last lives
  bool read_only = false;  // open for input only: no permission to change
  bool no_room = false;    // ... because the disk is full
};

BankFileState& state() {
  static BankFileState s;
  return s;
}

IndexedFile& file() { return *state().file; }

void keep(const isam::Status& s) { state().status = s; }

bool is_open() { return state().file != nullptr && state().file->is_open(); }

// Operations on a file that is not open answer "42" like the file would.
bool require_open() {
  if (is_open()) return true;
  state().status = isam::kNotOpen;
  return false;
}

// Steps 1-3 of write and rewrite: the 37 characters through an 80-character
// work text, folded, and back.
void fold_record_search_key(BankRecord& r) {
  if (!needs_folding(r.search_key())) return;  // folded already (an import)
  Text<80> work;
  work.put(0, kSearchKeyLength, r.search_key());
  fold_search_key(work);
  r.set_search_key(work.sub(0, kSearchKeyLength));
}

// A database server's reason for the last failure (German words, then the
// server's own text; UTF-8), when the status came from the server.
std::string store_reason() {
  const BankFileState& s = state();
  if (s.store.keeps_files_beside_path() || s.file == nullptr) return {};
  const Text<2>& st = s.status;
  if (st != isam::kIoError && st != isam::kNoPermission &&
      st != isam::kNotOurFile) {
    return {};
  }
  return s.file->failure_text();
}

// UTF-8 text as a line of code page 437 (a character without a form there
// as "?").
std::string as_cp437_line(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  char32_t cp = 0;
  while (pos < utf8.size()) {
    if (!decode_utf8(utf8, pos, cp)) cp = '?';  // it stepped over the byte
    const int b = is_control(cp) ? -1 : unicode_to_cp437(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// The reports of rewrite and delete: an invalid key, then (again) any
// unsuccessful status.
void report_change_status() {
  if (state().status[0] == '2') bank_file_error();
  if (bank_file_failed()) bank_file_error();
}

}  // namespace

BankRecord& bank_record() { return state().record; }
Text<2>& bank_file_status() { return state().status; }

bool bank_file_failed() {
  static const Text<2> kLastSuccess{std::string_view("0\xff", 2)};
  return state().status > kLastSuccess;
}

void set_bank_file_path(std::string path) { state().path = std::move(path); }
const std::string& bank_file_path() { return state().path; }

std::string bank_file_shown_path() {
  if (!state().store.keeps_files_beside_path()) {
    return "blz.idd (in der Datenbank aus " + database_origin() + ")";
  }
  return shown_in_message(
      std::filesystem::absolute(state().path).lexically_normal().string());
}

isam::FileDescription bank_file_description() {
  return isam::FileDescription{
      kBankRecordLength, kBankRecordLength,
      isam::KeySpec{kRecordNumberOffset, kRecordNumberLength},
      isam::KeySpec{kSearchKeyOffset, kSearchKeyLength}};
}

namespace {

// A new IndexedFile for the path, in the store the setting names now.
void make_file() {
  BankFileState& s = state();
  s.store = directory_store();
  s.file =
      std::make_unique<IndexedFile>(s.path, bank_file_description(), s.store);
  s.read_only = false;
}

}  // namespace

void open_bank_file() {
  BankFileState& s = state();
  if (is_open()) {
    keep(file().open(OpenMode::kInputOutput));  // "41", like the file says
    return;
  }
  make_file();
  // Write-ahead log: readers never wait for a commit, and a commit costs one
  // sync instead of several. The file stays one file when it is closed.
  s.file->set_journal(isam::Journal::kWal);
  // Opened for reading and writing; a missing file is created empty first.
  // Not as "open output" on a missing file: another copy starting at the
  // same moment may have created it meanwhile, and that would empty it.
  keep(file().open_or_create());
  s.read_only = false;
  s.no_room = false;
  if (state().status == isam::kOk) {
    // Its status is not the open's: a search without the index is the
    // search of old, only slower.
    file().make_key_index();
  }
  const bool no_room = state().status == isam::kIoError &&
                       file().failure_cause().starts_with("Speicherplatz voll");
  if (state().status == isam::kNoPermission || no_room) {
    // The user may read but not change it (the file or its folder is
    // read-only), or there is no room to change it (the disk is full):
    // opened for input, the list, the search, the choice and the export
    // still work; changes are refused before they begin.
    const isam::Status input = file().open(OpenMode::kInput);
    if (input[0] == '0') {
      keep(input);
      s.read_only = true;
      s.no_room = no_room;
    }
  }
  if (bank_file_failed()) bank_file_error();
}

void open_bank_file_for_input() {
  if (is_open()) {
    keep(file().open(OpenMode::kInput));  // "41", like the file says
    return;
  }
  make_file();
  keep(file().open(OpenMode::kInput));
  state().read_only = true;
  if (bank_file_failed()) bank_file_error();
}

bool bank_file_read_only() { return is_open() && state().read_only; }

bool bank_file_without_room() { return bank_file_read_only() && state().no_room; }

std::string_view bank_file_read_only_text() {
  return state().no_room ? kNoRoomText : kReadOnlyText;
}

isam::IndexedFile* bank_indexed_file() {
  return is_open() ? state().file.get() : nullptr;
}

bool bank_file_in_database() {
  return !state().store.keeps_files_beside_path();
}

void check_bank_file() {
  if (!require_open()) return;
  keep(file().check_integrity());
}

bool bank_file_open() { return is_open(); }

void close_bank_file() {
  if (!is_open()) return;
  keep(file().close());
  if (bank_file_failed()) bank_file_error();
}

void close_bank_file_quietly() {
  if (is_open()) keep(file().close());
}

OpenBankFile take_open_bank_file() {
  BankFileState& s = state();
  OpenBankFile open;
  if (!is_open()) return open;
  open.file = std::move(s.file);
  open.store = s.store;
  open.read_only = s.read_only;
  open.status = s.status;
  s.read_only = false;
  return open;
}

bool adopt_open_bank_file(OpenBankFile& open) {
  BankFileState& s = state();
  if (is_open() || open.file == nullptr || !open.file->is_open() ||
      open.file->path() != s.path ||
      open.store != directory_store())
    return false;
  s.file = std::move(open.file);
  s.store = open.store;
  s.read_only = open.read_only;
  s.status = open.status;
  return true;
}

void write_bank_record() {
  if (!require_open()) return;
  fold_record_search_key(state().record);
  keep(file().write(state().record.bytes(), kBankRecordLength));
}

void write_bank_records(std::vector<BankRecord>& records,
                        std::vector<Text<2>>* statuses) {
  statuses->assign(records.size(), isam::kNotOpen);
  if (!require_open()) return;
  std::vector<IndexedFile::Change> changes;
  changes.reserve(records.size());
  for (BankRecord& r : records) {
    fold_record_search_key(r);
    changes.push_back(
        {IndexedFile::ChangeKind::kWrite, r.bytes(), kBankRecordLength});
  }
  std::vector<isam::Status> got;
  keep(file().change_each(changes, &got));
  for (std::size_t i = 0; i < got.size(); ++i) (*statuses)[i] = got[i];
}

void rewrite_bank_record() {
  if (require_open()) {
    fold_record_search_key(state().record);
    keep(file().rewrite(state().record.bytes(), kBankRecordLength));
  }
  report_change_status();
}

void delete_bank_record() {
  if (require_open()) keep(file().remove(state().record.bytes()));
  report_change_status();
}

void read_bank_record_locked() {
  if (!require_open()) return;
  keep(file().read(KeyRef::kAlternate, state().record.bytes(), nullptr, true));
}

void read_bank_record_by_number() {
  if (!require_open()) return;
  keep(file().read(KeyRef::kPrime, state().record.bytes()));
}

void start_bank_file(isam::StartOp op) {
  if (!require_open()) return;
  keep(file().start(KeyRef::kAlternate, op, state().record.bytes(),
                    kSearchKeyLength));
}

void start_bank_file_at_end() {
  if (!require_open()) return;
  state().record.record_number.fill('\xff');
  keep(file().start(KeyRef::kPrime, isam::StartOp::kLess,
                    state().record.bytes(), kRecordNumberLength));
}

void read_next_bank_record() {
  if (!require_open()) return;
  keep(file().read_next(state().record.bytes()));
}

void read_previous_bank_record() {
  if (!require_open()) return;
  keep(file().read_previous(state().record.bytes()));
}

void find_next_bank_record(const isam::RecordFilter& filter) {
  if (!require_open()) return;
  keep(file().find_next(filter, state().record.bytes()));
}

void find_each_bank_record(const isam::RecordFilter& filter,
                           const std::function<void()>& each) {
  if (!require_open()) return;
  keep(isam::find_each(file(), filter, kBankRecordLength,
                       [&each](std::string_view record) {
                         std::memcpy(
                             state().record.bytes(), record.data(),
                             std::min(record.size(), kBankRecordLength));
                         each();
                       }));
}

void commit_bank_file() {
  if (!require_open()) return;
  keep(file().commit());
}

void begin_bank_file_change_group() {
  if (!require_open()) return;
  keep(file().begin_change_group());
}

void end_bank_file_change_group() {
  if (!require_open()) return;
  keep(file().end_change_group());
}

void next_record_number() {
  BankRecord& r = state().record;
  start_bank_file_at_end();
  read_previous_bank_record();
  // A signed work number: +0, or the highest record number when it is all
  // digits; plus 1; stored as eight digits (higher digits are cut off).
  std::int64_t work = 0;
  if (all_digits(r.record_number.data(), kRecordNumberLength)) {
    work = digits_value(r.record_number.data(), kRecordNumberLength);
  }
  work += 1;
  store_digits(r.record_number.data(), kRecordNumberLength, work);
}

namespace {
std::uint64_t errors_shown = 0;
}  // namespace

std::uint64_t bank_file_errors_shown() { return errors_shown; }

void bank_file_error() {
  ++errors_shown;
  // A database server's reason first, on a line of its own; for a file the
  // file and the cause of the failure, and what to do about a damaged one.
  if (std::string reason = store_reason(); !reason.empty()) {
    bank_file_messages().show_message(Text<80>(as_cp437_line(reason)));
  } else if (state().file != nullptr &&
             !state().file->failure_cause().empty()) {
    bank_file_messages().show_message(Text<80>(as_cp437_line(
        bank_file_shown_path() + ": " + state().file->failure_cause())));
  }
  if (state().status == isam::kDamaged) {
    bank_file_messages().show_message(
        Text<80>(as_cp437_line(damaged_file_advice())));
  }
  Text<80> text;
  std::string t = "Dateifehler ";
  t.append(state().status.data(), 2);
  t += " bei Datei blz";
  text = t;
  BankFileMessages& m = bank_file_messages();
  m.ask_on_message_line(text, 'L');
  m.redraw_masks();
}

std::string bank_file_error_text(const isam::IndexedFile* opened) {
  const Text<2>& status = state().status;
  if (opened == nullptr) opened = state().file.get();
  // A file refused beside the directory (or the directory itself) is named
  // with what it is: a link, a second name, a FIFO.
  if (status == isam::kSymlink && opened != nullptr &&
      !opened->refused_file().empty()) {
    return shown_in_message(std::filesystem::absolute(opened->refused_file())
                                .lexically_normal()
                                .string()) +
           ": " + opened->failure_text() + " (Status " + status.str() + ")";
  }
  // A file that is no indexed file of the bank file's description is, to
  // its user, no bank file.
  std::string meaning = std::string(isam::status_meaning(status));
  if (status == isam::kNotOurFile) {
    meaning = "keine Bank-Datei";
  } else if (state().file != nullptr &&
             !state().file->failure_cause().empty() &&
             state().file->status() == status) {
    meaning = state().file->failure_cause();
  }
  if (meaning.empty()) meaning = "Dateifehler";
  std::string text = bank_file_shown_path() + ": " + meaning + " (Status " +
                     status.str() + ")";
  if (std::string reason = store_reason(); !reason.empty()) {
    text += ": " + shown_in_message(reason);
  }
  if (status == isam::kDamaged) text += ". " + damaged_file_advice();
  return text;
}

std::string take_bank_file_notice() {
  if (!is_open()) return {};
  const std::string notice = file().take_notice();
  return notice.empty() ? notice : as_cp437_line(notice);
}

std::string damaged_file_advice() {
  return "Bitte aus einer Sicherung zur\xc3\xbc"
         "ckholen; was lesbar ist, gibt blzwahl export aus.";
}

void record_locked_message() {
  Text<80> text{"Datensatz gesperrt"};
  BankFileMessages& m = bank_file_messages();
  m.show_message(text);
  m.redraw_masks();
}

void read_only_message() {
  BankFileMessages& m = bank_file_messages();
  m.show_message(Text<80>(bank_file_read_only_text()));
  m.redraw_masks();
}

void reset_bank_file() {
  BankFileState& s = state();
  if (s.file) s.file.reset();
  s.record = BankRecord{};
  s.status = Text<2>{};
  s.path = kDefaultPath;
}

}  // namespace blz::directory
