// The main dialog of the selection list.
#ifndef BLZ_APP_LIST_DIALOG_H_
#define BLZ_APP_LIST_DIALOG_H_

#include "shared/digits.h"

namespace blz::app {

// Runs the list until the user leaves or chooses. Expects the list mask in
// zone 01 as current_zone and the bank file open. Leaves action_code "01"
// (Esc), "43" (Alt+X) or "49" (Alt+F4) when the user left without a choice;
// any other value when a line was chosen, its record then being in the
// bank file's record area.
void run_list_dialog();

// True for the action codes that end the dialog without a choice.
bool leaves_list(const Digits<2>& action_code);

}  // namespace blz::app

#endif  // BLZ_APP_LIST_DIALOG_H_
