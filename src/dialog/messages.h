// Messages and confirmations on the message line (row 25).
#ifndef BLZ_DIALOG_MESSAGES_H_
#define BLZ_DIALOG_MESSAGES_H_

#include <string>
#include <string_view>

namespace blz::dialog {

// value_buffer := `text` (code page 437, padded or cut to 80); show_message.
void show_message_text(std::string_view text);

// value_buffer shown in "tmline" (colour "L") until a key or click; then the
// line is blank and its colour as before. Console fall-back when the
// message form cannot be walked. accepted_zone := "00".
void show_message();
// "FORMDLG ERROR: " + forms_status + "/" + field_name, via show_message.
void forms_error_message();
// That text (code page 437), 80 characters at most before padding.
std::string forms_error_text();
// field_value (first 60 characters) as prompt in "tmsend", the answer typed
// in "tmdata" into answer_text; action_code, edit_key, event_kind.
void ask_on_message_line();
// field_value in "tmline", no wait, no colour of its own.
void show_startup_message();
// Fills message_form with its 207 bytes (done once at start).
void build_message_form();

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_MESSAGES_H_
