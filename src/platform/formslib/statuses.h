// The statuses the forms library answers with, beyond "00".
//
// "01" is the ordinary "no more" (after the last field or environment entry,
// a form that does not fit at the asked position). The pointer events "09",
// "11", "13", "15" are in forms/formdlg.h. The rest are failures of the
// library itself.
#ifndef BLZ_PLATFORM_FORMSLIB_STATUSES_H_
#define BLZ_PLATFORM_FORMSLIB_STATUSES_H_

namespace blz::formslib {

inline constexpr char kOk[] = "00";
inline constexpr char kNoMore[] = "01";
inline constexpr char kRightPress[] = "09";
inline constexpr char kLeftPress[] = "11";
inline constexpr char kMiddlePress[] = "13";
inline constexpr char kRelease[] = "15";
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
