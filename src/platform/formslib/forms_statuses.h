// The statuses every forms library entry answers with, as the dialog reads
// them: success, "no more", and the pointer events that end an entry or a
// key wait. A library's own failures ("30" and above) are its own.
#ifndef BLZ_PLATFORM_FORMSLIB_FORMS_STATUSES_H_
#define BLZ_PLATFORM_FORMSLIB_FORMS_STATUSES_H_

namespace blz::forms {

inline constexpr char kOk[] = "00";
// After the last field or environment entry; a form that does not fit at
// the asked position.
inline constexpr char kNoMore[] = "01";
// The right pointer button pressed (the dialog takes it as Esc).
inline constexpr char kRightPress[] = "09";
inline constexpr char kLeftPress[] = "11";
inline constexpr char kMiddlePress[] = "13";
inline constexpr char kRelease[] = "15";

}  // namespace blz::forms

#endif  // BLZ_PLATFORM_FORMSLIB_FORMS_STATUSES_H_
