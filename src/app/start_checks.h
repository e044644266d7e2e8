// The blzwahl command's checks before it starts the dialog, in this order:
// a terminal, a terminal type it can draw on, the program parts, the mask
// library and its list mask for the variant asked for, and the directory.
// Nothing is drawn and nothing created before they pass (except "blz.idd":
// when it is missing, filled from the shipped edition if the user says so
// (first_start.h), else created empty by the last check).
#ifndef BLZ_APP_START_CHECKS_H_
#define BLZ_APP_START_CHECKS_H_

#include <string>

namespace blz::app {

// 0 when everything is there; else the command's exit status (2 a variant
// the mask library does not hold, 4 the fill from the shipped edition
// failed, 3 anything else), the reason said on standard error.
int check_dialog_start(char variant);

// "blzwahl: " + `line` on standard error.
void say(const std::string& line);

}  // namespace blz::app

#endif  // BLZ_APP_START_CHECKS_H_
