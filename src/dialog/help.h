// The help call: F1 handed to the outside help program "formghlp.dle".
#ifndef BLZ_DIALOG_HELP_H_
#define BLZ_DIALOG_HELP_H_

#include "shared/fixed_text.h"

namespace blz::dialog {

// 1-64 help mask library ("ueberhlp.frm" initially; spaces = no help),
// 65-136 reference file "ueberref.idd", 137-148 the current zone's mask,
// 149-170 the first 22 characters of field_name or spaces.
Text<170>& help_block();
// True while positions 1-64 of help_block are not all spaces.
bool help_library_set();
// Calls "formghlp.dle" with help_block (mask of the current zone; field
// name when `with_field`); forms_status kNotDone and "Programm FORMGHLP nicht
// gefunden." when it cannot be started; releases it afterwards.
void call_help(bool with_field);

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_HELP_H_
