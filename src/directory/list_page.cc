// The list page: one start and at most ten reads per fill; the list keeps
// only the keys of the ten lines shown and never counts the file.
#include "directory/list_page.h"

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/key_codes.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file.h"
#include "directory/list_fields.h"
#include "directory/program_end.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

// Code page 437 ("\x84" is a-umlaut).
constexpr std::string_view kEmptyDirectoryNotice =
    "Keine Banken: Einfg erfasst eine; blzwahl import l\x84"
    "dt die Bundesbankdatei";
// The same for a directory this user can only read: adding is refused, so
// the notice does not offer it.
constexpr std::string_view kEmptyReadOnlyNotice =
    "Keine Banken: das Verzeichnis ist leer und schreibgesch\x81tzt";

bool status_is(char first) { return bank_file_status()[0] == first; }
bool status_failed() { return bank_file_status()[0] > '0'; }

// The count of file errors shown when the current key came.
std::uint64_t errors_before_key = 0;

// True once a file error was shown for the current key (by the list or by
// the action the key started): it is not shown again, and the list reads
// no more until the next key.
bool error_shown_for_key() {
  return bank_file_errors_shown() != errors_before_key;
}

// True when the last read failed for another reason than the end of the
// file or a key that is not there (a lost server, a damaged file): its
// file error is shown, once for the key.
bool read_went_wrong() {
  const char c = bank_file_status()[0];
  if (c == '0' || c == '1' || c == '2') return false;
  if (!error_shown_for_key()) bank_file_error();
  return true;
}

// The page cannot be filled: its file error (unless this key showed one
// already), then the call ends.
[[noreturn]] void page_cannot_be_filled() {
  if (!error_shown_for_key()) bank_file_error();
  end_call();
}

// Starts the file on the search key `key` with `op`.
void start_at(const SearchKey& key, isam::StartOp op) {
  bank_record().set_search_key(key.view());
  start_bank_file(op);
}

// After a start: at most `count` previous records; top_key follows each.
void step_top_back(int count) {
  for (int i = 0; i < count; ++i) {
    read_previous_bank_record();
    if (status_failed()) return;
    list().top_key = bank_record().search_key();
  }
}

}  // namespace

Text<80> list_line_text() {
  const BankRecord& r = bank_record();
  Text<80> line;
  line.put(0, 8, r.sort_code.view());
  line.put(10, 27, r.short_text.view());
  line.put(39, 5, r.short_code.view());
  line.put(46, 29, r.key_text.view());
  return line;
}

void fill_page() {
  ListFields& l = list();
  SharedFields& s = shared();
  for (int i = 0; i < kPageLines; ++i) {
    l.line_keys[i].fill('0');
    l.line_numbers[i].fill('0');
  }
  s.set_field_number(1);
  l.line_count = "00";
  start_at(l.top_key, isam::StartOp::kGreaterOrEqual);
  if (!status_is('2')) {
    if (status_failed()) page_cannot_be_filled();
    for (int n = 1; n <= kPageLines; ++n) {
      read_next_bank_record();
      // End of file ends the page. Any other failed read ends the call, as
      // a failed start does, rather than showing a page cut short, or
      // whatever the record area held before, as if it were the file.
      if (status_is('1')) break;
      if (status_failed()) page_cannot_be_filled();
      const BankRecord& r = bank_record();
      if (l.top_key.is_spaces()) l.top_key = r.search_key();
      s.field_value = list_line_text().view();
      dialog::put_field_value();
      l.line_key(n) = r.search_key();
      l.line_number(n) = r.record_number.view();
      l.line_count.assign(s.field_number().view());
      s.field_number().add(1);
    }
  }
  s.field_value = "";
  while (s.field_number().value() <= kPageLines) {
    dialog::put_field_value();
    s.field_number().add(1);
  }
}

void refresh_list() {
  ListFields& l = list();
  SharedFields& s = shared();
  dialog::DialogFields& d = dialog::dialog();
  if (l.line_count == "00") {
    l.current_line = "00";
    return;
  }
  l.next_top_key = l.top_key;
  follow_cursor();
  if (l.next_top_key != l.top_key) {
    // The move follows a click on a line: wait for the second click of a
    // double click before the page is refilled.
    if (s.action_code == dialog::kFieldClicked &&
        !(s.event_kind == dialog::kEventClick)) {
      dialog::await_second_click();
    }
    d.pointer_position = "0000";
    l.top_key = l.next_top_key;
    fill_page();
  }
  d.field_colour = l.highlight_colour;
  dialog::colour_on();
  if (l.current_line == "00") l.current_line = "01";
  s.set_field_number(l.current_line.value());
  dialog::get_field_value();
  dialog::put_field_value();
  dialog::colour_off();
}

void unmark_line() {
  ListFields& l = list();
  SharedFields& s = shared();
  if (l.current_line == "00") return;
  s.set_field_number(l.current_line.value());
  dialog::get_field_value();
  dialog::put_field_value();
}

// Above the complexity limit on purpose: it keeps the cursor on lines 4 to 7 by
// reading back or on, each read with its failure.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void follow_cursor() {
  ListFields& l = list();
  if (l.current_line.value() > l.line_count.value()) {
    l.current_line = l.line_count.view();
  }
  // After a failed read the page stays until the next key; so it does when
  // a read here fails.
  if (error_shown_for_key()) return;
  const Digits<2> line = l.current_line;
  const auto stay = [&] {
    l.next_top_key = l.top_key;
    l.current_line = line;
  };
  if (l.current_line.value() < 4) {
    start_at(l.top_key, isam::StartOp::kLess);
    // Nothing before the page: no move. A failed start: no move either,
    // after its error.
    if (!status_failed()) {
      while (l.current_line.value() < 4) {
        read_previous_bank_record();
        if (status_failed()) break;
        l.next_top_key = bank_record().search_key();
        l.current_line.add(1);
      }
    }
    if (read_went_wrong()) return stay();
  }
  if (l.current_line.value() > 7) {
    start_at(l.top_key, isam::StartOp::kGreater);
    if (status_failed()) {
      if (read_went_wrong()) stay();
      return;
    }
    while (l.current_line.value() > 7) {
      read_next_bank_record();
      if (status_failed()) {
        if (read_went_wrong()) stay();
        return;
      }
      l.next_top_key = bank_record().search_key();
      l.current_line.add(-1);
    }
  }
}

void line_from_click() {
  dialog::handle_pointer();
  const Text<30>& field = dialog::dialog().pointer_field;
  if (!all_digits(field.data() + 1, 2)) return;
  if (digits_value(field.data() + 1, 2) > 29) return;
  list().current_line = field.sub(1, 2);
}

void line_up() {
  ListFields& l = list();
  if (l.current_line.value() > 1) l.current_line.add(-1);
}

void line_down() {
  ListFields& l = list();
  if (l.current_line.value() < l.line_count.value()) l.current_line.add(1);
}

void page_up() {
  ListFields& l = list();
  start_at(l.top_key, isam::StartOp::kLess);
  if (status_is('2')) {
    // The page already starts at the first record.
    l.current_line = "01";
    return;
  }
  if (read_went_wrong()) return;
  const SearchKey kept = l.top_key;
  step_top_back(kPageLines);
  if (read_went_wrong()) {
    l.top_key = kept;  // the page stays
    return;
  }
  fill_page();
}

void page_down() {
  ListFields& l = list();
  if (l.line_count.value() < kPageLines) {
    l.current_line = l.line_count.view();
    return;
  }
  start_at(l.line_key(kPageLines), isam::StartOp::kGreater);
  if (!status_failed()) read_next_bank_record();
  if (read_went_wrong()) return;
  if (status_failed()) {
    // Nothing after the page.
    l.current_line = l.line_count.view();
    return;
  }
  l.top_key = bank_record().search_key();
  fill_page();
}

void first_page() {
  ListFields& l = list();
  l.top_key.fill('\0');
  l.current_line = "01";
  fill_page();
}

void last_page() {
  ListFields& l = list();
  SearchKey highest;
  highest.fill('\xff');
  start_at(highest, isam::StartOp::kLessOrEqual);
  if (status_is('2')) return;  // the file is empty
  if (status_failed()) page_cannot_be_filled();
  step_top_back(kPageLines);
  if (status_failed() && !status_is('1')) page_cannot_be_filled();
  l.current_line = "10";
  fill_page();
}

void new_list_key() { errors_before_key = bank_file_errors_shown(); }

bool directory_is_empty() {
  const BankRecord kept = bank_record();
  SearchKey lowest;
  lowest.fill('\0');
  start_at(lowest, isam::StartOp::kGreaterOrEqual);
  const bool empty = status_is('2');
  bank_record() = kept;
  return empty;
}

void show_empty_directory_notice(bool& shown) {
  const bool empty = list().line_count == "00" && directory_is_empty();
  if (!empty && !shown) return;
  SharedFields& s = shared();
  const Text<80> kept = s.field_value;
  s.field_value = !empty                  ? std::string_view()
                  : bank_file_read_only() ? kEmptyReadOnlyNotice
                                          : kEmptyDirectoryNotice;
  dialog::show_startup_message();
  s.field_value = kept;
  shown = empty;
}

}  // namespace blz::directory
