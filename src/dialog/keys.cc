// Keys: the key wait, button names that act as keys, hot-key letters.
#include "dialog/keys.h"

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/help.h"
#include "dialog/zones.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

// The names a button field bears to act as a key.
struct KeyName {
  std::string_view name;
  std::string_view action;    // action_code, or "" for an editing key
  std::string_view edit_key;  // edit_key, or ""
};

constexpr KeyName kKeyNames[] = {
    {"#ESC", "01", ""},     {"#UP", "02", ""},        {"#DOWN", "03", ""},
    {"#PAGE-UP", "04", ""}, {"#PAGE-DOWN", "05", ""}, {"#TAB", "06", ""},
    {"#F1", "08", ""},      {"#F2", "09", ""},        {"#F3", "10", ""},
    {"#F4", "11", ""},      {"#F5", "12", ""},        {"#F6", "13", ""},
    {"#F7", "14", ""},      {"#F8", "15", ""},        {"#F9", "16", ""},
    {"#F10", "17", ""},     {"#F11", "18", ""},       {"#F12", "19", ""},
    {"#ALT-A", "20", ""},   {"#ALT-E", "24", ""},     {"#ALT-Z", "45", ""},
    {"#ALT-F1", "46", ""},  {"#ALT-F2", "47", ""},    {"#ALT-F3", "48", ""},
    {"#ALT-F4", "49", ""},  {"#ALT-F5", "50", ""},    {"#ALT-F6", "51", ""},
    {"#ALT-F7", "52", ""},  {"#ALT-F8", "53", ""},    {"#ALT-F9", "54", ""},
    {"#ALT-F10", "55", ""}, {"#ALT-F11", "56", ""},   {"#ALT-F12", "57", ""},
    {"#CR", "", "200"},     {"#INS", "", "002"},      {"#HOME", "", "003"},
    {"#END", "", "004"},    {"#DEL", "", "005"},
};

}  // namespace

void read_key() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  for (;;) {
    check_zone();
    if (s.forms_status == "99") return;
    // A key may be awaited before any mask is loaded (the start-up notice);
    // an empty zone then simply has no form.
    const ZoneEntry* e = current_zone_entry();
    if (e != nullptr && e->start != 0) {
      load_zone_form();
      d.zone_position = e->position;
    } else {
      d.zone_form.fill(' ');
    }
    lib::fdgetkey(d.wait_mode.data(), s.field_value.data(), d.key_code.data(),
                  d.key_number.data(), d.pointer_position.data());
    s.edit_key = d.key_code;
    s.event_kind = "00";
    s.action_code = d.key_number.sub(1, 2);
    classify_entry_end();
    if (s.action_code == "08" && help_library_set()) {
      call_help(false);
      if (s.forms_status != "99") continue;
    }
    return;
  }
}

void translate_key_name() {
  SharedFields& s = shared();
  const Text<30>& name = dialog().pointer_field;
  s.action_code = "00";
  s.event_kind = "00";
  s.edit_key = "000";
  for (const KeyName& k : kKeyNames) {
    if (!(name == k.name)) continue;
    if (!k.action.empty()) s.action_code = k.action;
    if (!k.edit_key.empty()) s.edit_key = k.edit_key;
    return;
  }
}

void find_hot_key_field() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  const char hot = static_cast<char>(s.action_code.value() + 45);
  Text<80> wanted;
  wanted[0] = hot;
  bool found = false;
  lib::fdfindstart();
  while (!forms_failed(s.forms_status)) {
    lib::fdfindnext(d.zone_position.data(), d.zone_form.data(),
                    d.name_buffer.data(), d.field_type.data());
    if (forms_failed(s.forms_status)) break;
    char first = d.name_buffer[0];
    if (first != '_' && first != '#') continue;
    lib::fdgetvalue(d.zone_form.data(), d.value_buffer.data());
    if (forms_failed(s.forms_status)) break;
    char& c = d.value_buffer[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (d.value_buffer == wanted) {
      found = true;
      break;
    }
  }
  if (found && d.name_buffer[0] == '#') {
    d.pointer_field = d.name_buffer.sub(0, 30);
    translate_key_name();
  }
}

}  // namespace blz::dialog
