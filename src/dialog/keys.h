// Keys and key names.
#ifndef BLZ_DIALOG_KEYS_H_
#define BLZ_DIALOG_KEYS_H_

#include <string_view>

namespace blz::dialog {

// One key or pointer event without field entry on the current zone (wait
// as wait_mode says): action_code, edit_key, event_kind, and the typed
// character in field_value.
void read_key();
// action_code / edit_key / event_kind as if the key named pointer_field
// ("#F3", "#ESC", "#CR", ...) had been pressed; "00"/"000" for other names.
void translate_key_name();
// After Alt+A..Alt+Z: a "#" field whose value is that letter acts as its
// key; a "_" field found first leaves the action as it is.
void find_hot_key_field();

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_KEYS_H_
