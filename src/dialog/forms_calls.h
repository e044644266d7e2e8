// The forms library's entry points as the program calls them: with
// forms_status as the status, on the library in use (forms_access.h), each
// leaving its result in return_code. When no library is in use the call
// cannot be made: forms_status becomes kNotDone and nothing else changes.
#ifndef BLZ_DIALOG_FORMS_CALLS_H_
#define BLZ_DIALOG_FORMS_CALLS_H_

#include "platform/formslib/forms_operations.h"

namespace blz::dialog {

// The dialog's own status in forms_status: a call could not be made, or the
// zone, the mask or the field it needs is not there.
inline constexpr char kNotDone[] = "99";

}  // namespace blz::dialog

namespace blz::dialog::lib {

// True when a forms library is in use (a call can be made).
bool available();

// One call per operation of platform/formslib/forms_operations.h, with its arguments
// after the status: lib::fdshowform(position, form), lib::fdend(), ...
#define BLZ_DIALOG_CALL(name, params, args) void name params;
BLZ_FORMS_OPERATIONS(BLZ_DIALOG_CALL)
#undef BLZ_DIALOG_CALL

}  // namespace blz::dialog::lib

#endif  // BLZ_DIALOG_FORMS_CALLS_H_
