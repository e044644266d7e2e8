// Keys: the key wait, button names that act as keys, hot-key letters.
#include "dialog/keys.h"

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/help.h"
#include "dialog/key_codes.h"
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
    {"#ESC", kEsc, ""},
    {"#UP", kUp, ""},
    {"#DOWN", kDown, ""},
    {"#PAGE-UP", kPageUp, ""},
    {"#PAGE-DOWN", kPageDown, ""},
    {"#TAB", kTab, ""},
    {"#F1", kF1, ""},
    {"#F2", kF2, ""},
    {"#F3", kF3, ""},
    {"#F4", kF4, ""},
    {"#F5", kF5, ""},
    {"#F6", kF6, ""},
    {"#F7", kF7, ""},
    {"#F8", kF8, ""},
    {"#F9", kF9, ""},
    {"#F10", kF10, ""},
    {"#F11", kF11, ""},
    {"#F12", kF12, ""},
    {"#ALT-A", kAltA, ""},
    {"#ALT-E", kAltE, ""},
    {"#ALT-Z", kAltZ, ""},
    {"#ALT-F1", kAltF1, ""},
    {"#ALT-F2", kAltF2, ""},
    {"#ALT-F3", kAltF3, ""},
    {"#ALT-F4", kAltF4, ""},
    {"#ALT-F5", kAltF5, ""},
    {"#ALT-F6", kAltF6, ""},
    {"#ALT-F7", kAltF7, ""},
    {"#ALT-F8", kAltF8, ""},
    {"#ALT-F9", kAltF9, ""},
    {"#ALT-F10", kAltF10, ""},
    {"#ALT-F11", kAltF11, ""},
    {"#ALT-F12", kAltF12, ""},
    {"#CR", "", kEditEnter},
    {"#INS", "", kEditIns},
    {"#HOME", "", kEditHome},
    {"#END", "", kEditEnd},
    {"#DEL", "", kEditDel},
    {"#SHIFT-F9", "", kKeyShiftF9},
};

}  // namespace

void read_key() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  for (;;) {
    check_zone();
    if (s.forms_status == kNotDone) return;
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
    s.event_kind = kEventKey;
    s.action_code = d.key_number.sub(1, 2);
    classify_entry_end();
    if (s.action_code == kF1 && help_library_set()) {
      call_help(false);
      if (s.forms_status != kNotDone) continue;
    }
    return;
  }
}

void translate_key_name() {
  SharedFields& s = shared();
  const Text<30>& name = dialog().pointer_field;
  s.action_code = kNoAction;
  s.event_kind = kEventKey;
  s.edit_key = kEditNone;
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
