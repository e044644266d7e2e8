// The codes the dialog layer leaves in action_code, edit_key and event_kind
// after a key or pointer event, by name. Every comparison with one of these
// codes uses the name; the key table (keys.cc) and the key definitions of
// the forms start-up are written with them too.
#ifndef BLZ_DIALOG_KEY_CODES_H_
#define BLZ_DIALOG_KEY_CODES_H_

#include <string_view>

namespace blz::dialog {

// action_code: the defined keys "01" to "67", and the dialog's own values.
inline constexpr std::string_view kNoAction = "00";
inline constexpr std::string_view kEsc = "01";  // also every failure: leave
inline constexpr std::string_view kUp = "02";
inline constexpr std::string_view kDown = "03";
inline constexpr std::string_view kPageUp = "04";
inline constexpr std::string_view kPageDown = "05";
inline constexpr std::string_view kTab = "06";
// Left by sub-dialogs so that the main dialog goes on.
inline constexpr std::string_view kGoOn = "07";
inline constexpr std::string_view kShiftTab = "07";  // the same code as a key
inline constexpr std::string_view kF1 = "08";
inline constexpr std::string_view kF2 = "09";
inline constexpr std::string_view kF3 = "10";
inline constexpr std::string_view kF4 = "11";
inline constexpr std::string_view kF5 = "12";
inline constexpr std::string_view kF6 = "13";
inline constexpr std::string_view kF7 = "14";
inline constexpr std::string_view kF8 = "15";
inline constexpr std::string_view kF9 = "16";
inline constexpr std::string_view kF10 = "17";
inline constexpr std::string_view kF11 = "18";
inline constexpr std::string_view kF12 = "19";
inline constexpr std::string_view kAltA = "20";  // Alt+A .. Alt+Z: "20" to "45"
inline constexpr std::string_view kAltE = "24";
inline constexpr std::string_view kAltX = "43";
inline constexpr std::string_view kAltZ = "45";
inline constexpr std::string_view kAltF1 = "46";
inline constexpr std::string_view kAltF2 = "47";
inline constexpr std::string_view kAltF3 = "48";
inline constexpr std::string_view kAltF4 = "49";
inline constexpr std::string_view kAltF5 = "50";
inline constexpr std::string_view kAltF6 = "51";
inline constexpr std::string_view kAltF7 = "52";
inline constexpr std::string_view kAltF8 = "53";
inline constexpr std::string_view kAltF9 = "54";
inline constexpr std::string_view kAltF10 = "55";
inline constexpr std::string_view kAltF11 = "56";
inline constexpr std::string_view kAltF12 = "57";
inline constexpr std::string_view kAlt1 =
    "58";  // Alt+1 .. Alt+9, Alt+0: to "67"
inline constexpr std::string_view kPointerReleased = "98";
inline constexpr std::string_view kFieldClicked = "99";  // not a key button

// edit_key: the editing key that ended the last entry.
inline constexpr std::string_view kEditNone = "000";
inline constexpr std::string_view kEditIns = "002";
inline constexpr std::string_view kEditHome = "003";
inline constexpr std::string_view kEditEnd = "004";
inline constexpr std::string_view kEditDel = "005";
inline constexpr std::string_view kEditEnter = "200";  // or no defined key
// A key that is not defined reports its PC key code in a key wait, and so
// in edit_key: the list's search on.
inline constexpr std::string_view kKeyShiftF9 = "092";

// event_kind: what the last event was.
inline constexpr std::string_view kEventKey = "00";
inline constexpr std::string_view kEventClick = "01";    // forms status 13
inline constexpr std::string_view kEventCancel = "02";   // forms status 09
inline constexpr std::string_view kEventRelease = "03";  // button released
inline constexpr std::string_view kEventDoubleClick = "04";

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_KEY_CODES_H_
