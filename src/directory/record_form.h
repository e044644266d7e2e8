// The record form ("blz-show" + mask variant) and its small notices.
#ifndef BLZ_DIRECTORY_RECORD_FORM_H_
#define BLZ_DIRECTORY_RECORD_FORM_H_

#include "shared/fixed_text.h"

namespace blz::directory {

// The working copy of the search key while the form is open: F010 edits
// its first 8 characters, F060 its last 29.
Text<37>& edited_key();

// Shows the record area in the form (zone above the current one) and lets
// the user edit it field by field. Tab, Alt+X and Alt+F4 accept the form
// (the search key := edited_key; a blank key is refused with a beep and
// "auftrag-bez"); Esc cancels with action_code "01" and the search key as
// before. F2 does nothing. The short, long, extra text and short code are
// stored into the record area after every entry.
void edit_record_form();
// "auftrag-bez" until Enter, Tab or Esc; leaves field_number "01" and
// action_code "07".
void key_missing_notice();
// "satz-loesch?", naming the bank in the record area (sort code and short
// text, and its place, the key text), until Enter (delete) or Esc (keep:
// action_code "01").
void confirm_delete();
// A short beep on the terminal.
void beep();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_RECORD_FORM_H_
