// Field entry and pointer events.
#ifndef BLZ_DIALOG_ENTRY_H_
#define BLZ_DIALOG_ENTRY_H_

#include <cstdint>

namespace blz::dialog {

inline constexpr std::int64_t kDoubleClickInterval = 30;  // hundredths

// Entry in field_name of the current zone from resume_place: action_code,
// edit_key, event_kind, field_value, cursor_place (and pointer_field after a
// click); the values typed stay in the zone's form.
void enter_mask();
// action_code, event_kind from forms_status after an entry or key wait.
void classify_entry_end();
void resolve_click();
// pointer_field, cursor_place, field_type of the field under
// pointer_position; buttons drawn pressed until release, check boxes
// toggled.
void handle_pointer();
// Polls for the whole double-click interval, napping between the polls;
// event_kind "04" on a click.
void await_second_click();
// resume_place := cursor_place.
void keep_cursor_place();
// Pause of more than n hundredths of a second on the clock, napping between
// its readings and polling nothing; never longer than that in real (steady)
// time.
void pause_hundredths(std::int64_t n);

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_ENTRY_H_
