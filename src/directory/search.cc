// The search reads the file sequentially from range_low and asks VGSTAR
// about the search key of every record it reads; only a pattern that begins
// with fixed characters narrows the range. The reading is the indexed
// file's find_next, which reads the keys alone and the record found.
#include "directory/search.h"

#include <cstring>
#include <string>

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file.h"
#include "directory/list_fields.h"
#include "directory/list_page.h"
#include "directory/lookup/bank_query.h"
#include "directory/lookup/bank_standings.h"
#include "masks/mask_library.h"
#include "shared/cp437.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

// The entry last searched for, offered again by F9 in the search mask and
// searched on by Shift+F9.
struct LastEntry {
  bool known = false;
  Text<80> entry;
};
LastEntry& last_entry() {
  static LastEntry last;
  return last;
}

bool is_match_all(const Text<80>& entry) {
  for (std::size_t i = 0; i < 20; ++i)
    if (entry[i] != '\0') return false;
  return is_spaces(entry.data() + 20, 60);
}

// How a search ended.
enum class ScanEnd { kMatch, kNoMatch, kReadFailed };

ScanEnd end_of_search() {
  const Text<2>& st = bank_file_status();
  if (st == isam::kOk) return ScanEnd::kMatch;
  // No position: the start found no key at or above the first one.
  if (st == isam::kAtEnd || st == isam::kNoPosition) return ScanEnd::kNoMatch;
  return ScanEnd::kReadFailed;
}

// The indicator turns for every record shown to the filter, and while the
// engine passes over records without showing them.
void turn_indicator_with(isam::RecordFilter& filter,
                         ActivityIndicator& indicator) {
  auto turning = [&indicator](auto decide) {
    return [decide = std::move(decide), &indicator](std::string_view bytes) {
      indicator.advance();
      return decide(bytes);
    };
  };
  if (filter.accept) filter.accept = turning(std::move(filter.accept));
  if (filter.accept_key)
    filter.accept_key = turning(std::move(filter.accept_key));
  filter.progress = [&indicator] { indicator.advance(); };
}

void start_at(std::string_view key, isam::StartOp op) {
  bank_record().set_search_key(key);
  start_bank_file(op);
}

// True when the file holds a key above `high` extended with spaces: a
// search that ended without a match passed its range rather than the end
// of the file. The record area and the status are left as they were.
bool keys_pass(const Text<20>& high) {
  const BankRecord kept = bank_record();
  const Text<2> status = bank_file_status();
  start_at(high.view(), isam::StartOp::kGreater);
  const bool passed = bank_file_status() == isam::kOk;
  bank_record() = kept;
  bank_file_status() = status;
  return passed;
}

// Reads forward until VGSTAR answers other than "N", the file ends, or the
// keys pass range_high. Without a match the answer is "*" when the keys
// passed range_high or a read failed, "N" when the file ended.
ScanEnd scan() {
  SearchFields& f = search_fields();
  VgstarCall vgstar;
  ActivityIndicator indicator;
  isam::RecordFilter filter =
      pattern_filter(f.search_pattern, f.range_high, vgstar, f.search_answer);
  turn_indicator_with(filter, indicator);
  find_next_bank_record(filter);
  const ScanEnd end = end_of_search();
  if (end == ScanEnd::kMatch) return end;
  const bool file_ended = bank_file_status() == isam::kAtEnd;
  f.search_answer = file_ended && !keys_pass(f.range_high) ? "N" : "*";
  f.search_pattern = "";
  return end;
}

// The search for a query other than a pattern, from `key` on (by `op`);
// when it finds nothing, its second stage from there again.
ScanEnd search_for(QuerySearch& search, std::string_view key,
                   isam::StartOp op) {
  ActivityIndicator indicator;
  for (;;) {
    start_at(key, op);
    turn_indicator_with(search.filter(), indicator);
    find_next_bank_record(search.filter());
    const ScanEnd end = end_of_search();
    if (end != ScanEnd::kNoMatch || !search.next_stage()) return end;
  }
}

// `before` + the entry in quotes + `after`, one message line (code page
// 437): the entry up to its first byte 0, without trailing spaces, cut with
// "..." when the line would be too long.
std::string quoting(std::string_view before, const Text<80>& entry,
                    std::string_view after) {
  std::string_view typed = entry.view();
  typed = trim_right(typed.substr(0, typed.find('\0')));
  const std::size_t room = 80 - before.size() - after.size() - 2;
  std::string shown(typed);
  if (shown.size() > room) shown = shown.substr(0, room - 3) + "...";
  return std::string(before) + "\"" + shown + "\"" + std::string(after);
}

void say(const std::string& utf8) {
  std::string text;
  utf8_to_cp437(utf8, text);
  dialog::show_message_text(text);
}

// The list moves to the record found, or stays, and the message line says
// why; a read error shows the file error.
void show_result(ScanEnd end, const Text<80>& entry, bool further) {
  switch (end) {
    case ScanEnd::kMatch: {
      ListFields& l = list();
      l.top_key = bank_record().search_key();
      l.current_line = "01";
      fill_page();
      break;
    }
    // The last record read is no match: the list is not moved to it.
    case ScanEnd::kNoMatch:
      dialog::show_message_text(
          further ? quoting("Kein weiterer Treffer f\x81r ", entry,
                            "; die Liste bleibt.")
                  : quoting("Nicht gefunden: ", entry,
                            ". Die Liste bleibt, wo sie war."));
      break;
    case ScanEnd::kReadFailed: bank_file_error(); break;
  }
}

// F9 in the search mask: the last entry into the field, the cursor behind
// it.
void offer_last_entry() {
  const LastEntry& last = last_entry();
  if (!last.known) return;
  SharedFields& s = shared();
  s.field_value = last.entry;
  dialog::put_field_value();
  dialog::dialog().resume_place.set(
      static_cast<std::int64_t>(last.entry.trimmed().size()) + 1);
}

void remember(const Text<80>& entry) {
  if (entry.is_spaces() || is_match_all(entry)) return;
  last_entry() = LastEntry{true, entry};
}

}  // namespace

SearchFields& search_fields() {
  static SearchFields fields;
  return fields;
}

void reset_search_fields() {
  search_fields() = SearchFields{};
  last_entry() = LastEntry{};
}

void derive_search_range(Text<80>& entry) {
  SearchFields& f = search_fields();
  const PatternRange r = pattern_range(entry);
  f.search_pattern = r.pattern;
  f.range_low = r.low;
  f.range_high = r.high;
}

void search_directory() {
  SharedFields& s = shared();
  SearchFields& f = search_fields();
  masks::show_mask_in_next_zone(s.search_mask_name.view(), "0522");
  s.field_name = "F010";
  dialog::lib::fdclearkey();
  dialog::enter_mask();
  while (s.action_code == dialog::kF9) {
    offer_last_entry();
    dialog::lib::fdclearkey();
    dialog::enter_mask();
  }
  if (s.action_code == dialog::kEsc) {
    s.action_code = dialog::kGoOn;  // back to the list, which goes on
    masks::release_mask_of_sub_dialog();
    return;
  }
  if (!(s.edit_key == dialog::kEditEnter || s.action_code == dialog::kTab)) {
    masks::release_mask_of_sub_dialog();
    return;
  }
  const Text<80> entry = s.field_value;
  remember(entry);
  const BankQuery query = read_query(entry);
  ScanEnd end;
  if (query.kind == EntryKind::kPattern) {
    if (is_match_all(s.field_value)) {
      // Twenty bytes 0 match every text: the reading goes on from wherever
      // the file stands.
      f.search_pattern.fill('\0');
    } else {
      derive_search_range(s.field_value);
      Text<kSearchKeyWidth> low(f.range_low.view());
      start_at(low.view(), isam::StartOp::kGreaterOrEqual);
    }
    end = scan();
  } else if (!query.refusal.empty()) {
    masks::release_mask_of_sub_dialog();
    say(query.refusal);
    return;
  } else {
    VgstarCall vgstar;
    QuerySearch search(query, vgstar);
    end =
        search_for(search, search.first_key(), isam::StartOp::kGreaterOrEqual);
  }
  masks::release_mask_of_sub_dialog();
  show_result(end, entry, false);
  if (end == ScanEnd::kMatch && !query.account.empty()) {
    // The bank is shown; the message line says what its method makes of
    // the account: always for a sort code and account, for an IBAN (whose
    // check digits fit) only when the method finds it wrong.
    const AccountAnswer answer =
        check_account_in_directory(query.sort_code, query.account);
    const bool wrong = answer.result == AccountResult::kWrongCheckDigit ||
                       answer.result == AccountResult::kNotAnAccount;
    if (query.kind == EntryKind::kAccount || wrong)
      say("Konto " + answer.account + ": " + account_sentence(answer));
  }
}

void search_on() {
  const LastEntry last = last_entry();
  if (!last.known) {
    search_directory();
    return;
  }
  SharedFields& s = shared();
  masks::show_mask_in_next_zone(s.search_mask_name.view(), "0522");
  s.field_name = "F010";
  s.field_value = last.entry;
  dialog::put_field_value();
  dialog::lib::fdshowscreen();  // the entry searched for, while it runs
  dialog::lib::fdhidescreen();
  const BankQuery query = read_query(last.entry);
  if (!query.refusal.empty()) {
    masks::release_mask_of_sub_dialog();
    say(query.refusal);
    return;
  }
  VgstarCall vgstar;
  QuerySearch search(query, vgstar);
  // After the highlighted line, but never below the first key that can
  // match.
  const ListFields& l = list();
  const std::int64_t line = l.current_line.value();
  const std::string after = line >= 1 && line <= l.line_count.value()
                                ? std::string(l.line_keys[line - 1].view())
                                : std::string();
  const ScanEnd end = after.empty() || after < search.first_key()
                          ? search_for(search, search.first_key(),
                                       isam::StartOp::kGreaterOrEqual)
                          : search_for(search, after, isam::StartOp::kGreater);
  masks::release_mask_of_sub_dialog();
  show_result(end, last.entry, true);
}

}  // namespace blz::directory
