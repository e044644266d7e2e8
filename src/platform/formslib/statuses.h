// The statuses the forms library answers with: those of every forms library
// (platform/formslib/forms_statuses.h: "00", "01", the pointer events) and the failures
// of this library itself.
#ifndef BLZ_PLATFORM_FORMSLIB_STATUSES_H_
#define BLZ_PLATFORM_FORMSLIB_STATUSES_H_

#include "platform/formslib/forms_statuses.h"

namespace blz::formslib {

using forms::kLeftPress;
using forms::kMiddlePress;
using forms::kNoMore;
using forms::kOk;
using forms::kRelease;
using forms::kRightPress;

// The scripted twin ran out of events while a wait was asked for.
inline constexpr char kScriptExhausted[] = "30";
// The terminal's input is gone (closed, hung up).
inline constexpr char kInputClosed[] = "31";
// formdlg has not been called yet (or fdend was).
inline constexpr char kNotStarted[] = "90";
// The form's bytes do not follow the form layout.
inline constexpr char kDamagedForm[] = "91";
// No field of that name in the form.
inline constexpr char kNoSuchField[] = "92";
// No current field: fdfindnext has not delivered one.
inline constexpr char kNoCurrentField[] = "93";
// An argument is not what the entry takes (digits expected, unknown flag).
inline constexpr char kBadArgument[] = "94";
// The terminal cannot be opened or set up.
inline constexpr char kNoTerminal[] = "95";

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_STATUSES_H_
