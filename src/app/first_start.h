// The list's first start on a folder that has no directory yet: before
// anything is drawn, the command asks once on the terminal whether to fill
// it from the Bundesbank edition that ships with the program (Enter or "j"
// yes, "n" or end of input no). Asked only when "blz.idd" is missing from
// the folder (the directory is not in a database), this user may create it
// there, and the edition is installed; otherwise, and after "n", the list
// creates the directory empty as it always does.
//
// Only the blzwahl command asks: blzwahl.so, called by another program,
// creates a missing directory empty without a question.
#ifndef BLZ_APP_FIRST_START_H_
#define BLZ_APP_FIRST_START_H_

namespace blz::app {

// 0 when the list may start (filled, declined, or nothing to ask); else
// the command's exit status: 4 when the fill failed (the import's reason on
// standard error; the directory as the import left it).
int offer_shipped_edition();

}  // namespace blz::app

#endif  // BLZ_APP_FIRST_START_H_
