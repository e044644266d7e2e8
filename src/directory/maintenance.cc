// Add, copy, change and delete. Changes and deletions work on a record read
// with a lock; the main loop's next commit releases it.
#include "directory/maintenance.h"

#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/fold_search_key.h"
#include "directory/list_fields.h"
#include "directory/list_page.h"
#include "directory/record_form.h"
#include "masks/mask_library.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

// A record number another user may take between our computing it and our
// write is replaced this many times before the addition gives up.
constexpr int kRenumberAttempts = 5;

// Esc in a form: back to the list, which goes on.
void cancel_to_list() {
  shared().action_code = dialog::kNoAction;
  shared().event_kind = dialog::kEventKey;
}

// "satz-da!": the key exists already; any key closes it.
void record_exists_notice() {
  masks::show_mask_in_next_zone("satz-da!", "0920");
  dialog::lib::fdclearkey();
  dialog::read_key();
  masks::release_mask_of_sub_dialog();
  shared().action_code = dialog::kGoOn;
  dialog::redraw_masks();
}

// True when the record number in `record` belongs to a record in the file.
// The record area is left as it was.
bool record_number_taken(const BankRecord& record) {
  BankRecord& r = bank_record();
  r.record_number = record.record_number;
  read_bank_record_by_number();
  bool taken = bank_file_status()[0] == '0';
  r = record;
  return taken;
}

// True when another record than the one in the area is stored under
// `folded_key`. The record area and its lock are left as they were; the
// other record is read without a lock, since the user may go back to the
// form for a while.
bool key_taken_by_other(std::string_view folded_key) {
  BankRecord& r = bank_record();
  const BankRecord kept = r;
  r.set_search_key(folded_key);
  start_bank_file(isam::StartOp::kEqual);
  if (!bank_file_failed()) read_next_bank_record();
  const bool other =
      !bank_file_failed() && !(r.record_number == kept.record_number);
  r = kept;
  return other;
}

// Writes the record area as a new record. A "22" caused by a record number
// another user took meanwhile (while the key is new) takes the next free
// number. Leaves the status of the last write.
void write_new_record() {
  for (int attempt = 0;; ++attempt) {
    write_bank_record();
    if (bank_file_status() != isam::kDuplicate || attempt == kRenumberAttempts)
      return;
    const BankRecord record = bank_record();
    if (!record_number_taken(record)) {
      bank_file_status() = isam::kDuplicate;
      return;  // the key itself exists
    }
    next_record_number();
    const Text<8> number = bank_record().record_number;
    bank_record() = record;
    bank_record().record_number = number;
  }
}

// The record's search key as the file would store it.
Text<37> folded(std::string_view key) {
  Text<80> work(key);
  fold_search_key(work);
  return Text<37>(work.sub(0, 37));
}

// Reads the record with `key` with a lock for a change or a deletion. False
// when the action stops: the record is gone (silently), another user holds
// it ("Datensatz gesperrt"), or the file failed (the file error).
bool lock_record_with_key(const SearchKey& key) {
  bank_record().set_search_key(key.view());
  read_bank_record_locked();
  if (bank_file_status()[0] == '2') return false;  // deleted meanwhile
  if (bank_file_status() == isam::kLocked) {
    record_locked_message();
    return false;
  }
  if (bank_file_failed()) {
    bank_file_error();
    return false;
  }
  return true;
}

// A directory this user may only read: one message, and nothing changes.
bool refused_as_read_only() {
  if (!bank_file_read_only()) return false;
  read_only_message();
  return true;
}

}  // namespace

void insert_record() {
  SharedFields& s = shared();
  for (;;) {
    edit_record_form();
    if (s.action_code == dialog::kEsc) {
      cancel_to_list();
      return;
    }
    write_new_record();
    if (bank_file_status() == isam::kDuplicate) {
      // The form shows the record as the failed write left it, its key
      // already folded.
      record_exists_notice();
      continue;
    }
    if (bank_file_failed()) bank_file_error();
    ListFields& l = list();
    l.top_key = bank_record().search_key();
    l.current_line = "01";
    fill_page();
    return;
  }
}

void add_bank() {
  if (refused_as_read_only()) return;
  next_record_number();
  // No read of the file stays open while the form waits for the user (no
  // lock is held here).
  commit_bank_file();
  const Text<8> number = bank_record().record_number;
  bank_record() = BankRecord{};
  bank_record().record_number = number;
  insert_record();
}

void copy_bank() {
  ListFields& l = list();
  if (refused_as_read_only() || l.current_line == "00") return;
  next_record_number();
  const Text<8> number = bank_record().record_number;
  bank_record().record_number = l.line_number(l.current_line.value());
  read_bank_record_by_number();
  if (bank_file_failed()) return;  // gone meanwhile
  bank_record().record_number = number;
  insert_record();
}

void change_bank() {
  SharedFields& s = shared();
  ListFields& l = list();
  if (refused_as_read_only() || l.current_line == "00") return;
  const SearchKey line_key = l.line_key(l.current_line.value());
  if (!lock_record_with_key(line_key)) return;
  BankRecord& r = bank_record();
  for (;;) {
    edit_record_form();
    if (s.action_code == dialog::kEsc) {
      cancel_to_list();
      return;
    }
    // A new key moves the record. It is replaced in one step under the same
    // record number, so that it is never missing from the file. A new key
    // that belongs to another record is refused, and the form comes back
    // with the edits, as for an addition.
    if (compare_text(r.search_key(), line_key.view()) == 0 ||
        !key_taken_by_other(folded(r.search_key()).view()))
      break;
    record_exists_notice();
  }
  rewrite_bank_record();
  fill_page();
}

void delete_bank() {
  SharedFields& s = shared();
  ListFields& l = list();
  if (refused_as_read_only() || l.current_line == "00") return;
  if (!lock_record_with_key(l.line_key(l.current_line.value()))) return;
  confirm_delete();
  if (s.action_code == dialog::kEsc) {
    cancel_to_list();
    return;
  }
  delete_bank_record();
  fill_page();
}

}  // namespace blz::directory
