// The search reads the file sequentially from range_low and calls VGSTAR
// once per record; only a pattern that begins with fixed characters
// narrows the range.
#include "directory/search.h"

#include <cstring>
#include <string>

#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/messages.h"
#include "directory/bankfile/bank_file.h"
#include "directory/list_fields.h"
#include "directory/list_page.h"
#include "masks/mask_library.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

using VgstarEntry = int (*)(char* pattern, char* text, char* answer);

// VGSTAR, looked up once per search: a direct call through its entry when
// the run environment can give it, else a call by name.
class Vgstar {
 public:
  Vgstar()
      : entry_(reinterpret_cast<VgstarEntry>(
            runtime::find_symbol("VGSTAR", "VGSTAR"))) {}
  void compare(Text<20>& pattern, Text<80>& text, Text<1>& answer) {
    if (entry_ != nullptr) {
      shared().return_code = static_cast<std::int16_t>(
          entry_(pattern.data(), text.data(), answer.data()));
      return;
    }
    runtime::CallResult r = runtime::call_program(
        "VGSTAR", {pattern.data(), text.data(), answer.data()});
    shared().return_code = r.result;
  }

 private:
  VgstarEntry entry_;
};

bool is_match_all(const Text<80>& entry) {
  for (std::size_t i = 0; i < 20; ++i)
    if (entry[i] != '\0') return false;
  return is_spaces(entry.data() + 20, 60);
}

// How a scan ended.
enum class ScanEnd { kMatch, kNoMatch, kReadFailed };

// Reads forward until VGSTAR answers other than "N", the file ends, or the
// keys pass range_high.
ScanEnd scan() {
  SearchFields& f = search_fields();
  Text<kSearchKeyWidth> high(f.range_high.view());
  Vgstar vgstar;
  ActivityIndicator indicator;
  Text<80> text;
  for (;;) {
    read_next_bank_record();
    const Text<2>& st = bank_file_status();
    if (st[0] == '1') {
      f.search_pattern = "";
      return ScanEnd::kNoMatch;
    }
    indicator.advance();
    const BankRecord& r = bank_record();
    if (st[0] > '0' || compare_text(r.search_key(), high.view()) > 0) {
      f.search_answer = "*";
      f.search_pattern = "";
      // No position: the start found no key at or above range_low.
      return st[0] > '0' && !(st == isam::kNoPosition) ? ScanEnd::kReadFailed
                                                       : ScanEnd::kNoMatch;
    }
    text = r.search_key();
    vgstar.compare(f.search_pattern, text, f.search_answer);
    if (!(f.search_answer == "N")) return ScanEnd::kMatch;
  }
}

// The list stays where it was; the message line says why.
void report_no_match(const Text<80>& entry) {
  std::string_view typed = entry.view().substr(0, 20);
  typed = typed.substr(0, typed.find('\0'));
  std::string text = "Nicht gefunden: \"";
  text += trim_right(typed);
  text += "\". Die Liste bleibt, wo sie war.";
  dialog::show_message_text(text);
}

}  // namespace

SearchFields& search_fields() {
  static SearchFields fields;
  return fields;
}

void reset_search_fields() { search_fields() = SearchFields{}; }

void derive_search_range(Text<80>& entry) {
  SearchFields& f = search_fields();
  f.search_pattern = entry.sub(0, 20);
  // The key range comes from the first word only: its end is marked as if
  // a "*" followed it.
  std::size_t word = entry.view().find(' ');
  if (word != std::string_view::npos) entry[word] = '*';
  std::size_t fixed = std::min<std::size_t>(entry.view().find('*'), 20);
  f.range_low.fill('\0');
  std::memcpy(f.range_low.data(), entry.data(), fixed);
  for (std::size_t i = 0; i < 20; ++i) {
    if (f.range_low[i] == '?') f.range_low[i] = '\0';
  }
  f.range_high = f.range_low;
  for (std::size_t i = 0; i < 20; ++i) {
    if (f.range_high[i] == '\0') f.range_high[i] = '\xff';
  }
}

void search_directory() {
  SharedFields& s = shared();
  SearchFields& f = search_fields();
  masks::show_mask_in_next_zone(s.search_mask_name.view(), "0522");
  s.field_name = "F010";
  dialog::lib::fdclearkey();
  dialog::enter_mask();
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
  if (is_match_all(s.field_value)) {
    // Twenty bytes 0 match every text: the reading goes on from wherever
    // the file stands.
    f.search_pattern.fill('\0');
  } else {
    derive_search_range(s.field_value);
    BankRecord& r = bank_record();
    Text<kSearchKeyWidth> low(f.range_low.view());
    r.set_search_key(low.view());
    start_bank_file(isam::StartOp::kGreaterOrEqual);
  }
  const ScanEnd end = scan();
  masks::release_mask_of_sub_dialog();
  switch (end) {
    case ScanEnd::kMatch: {
      ListFields& l = list();
      l.top_key = bank_record().search_key();
      l.current_line = "01";
      fill_page();
      break;
    }
    // The last record read is no match: the list is not moved to it.
    case ScanEnd::kNoMatch: report_no_match(entry); break;
    case ScanEnd::kReadFailed: bank_file_error(); break;
  }
}

}  // namespace blz::directory
