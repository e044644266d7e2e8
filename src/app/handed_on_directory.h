// The directory opened once per start of the blzwahl command: its start
// checks open "blz.idd" to see that it opens, and instead of closing it
// they hand that open on to the dialog (blzwahl.so, a program with its own
// copy of the bank file's state) through the run's shared object "BLZIDD".
// The dialog's start takes it in place of opening the file again (which
// would parse the file's tables anew and make its write-ahead log and
// shared memory once more). A later call of the program in the same run,
// or a program called by another caller, finds nothing handed on and opens
// the file itself.
#ifndef BLZ_APP_HANDED_ON_DIRECTORY_H_
#define BLZ_APP_HANDED_ON_DIRECTORY_H_

namespace blz::app {

// The command, once its check has opened the file: the open leaves this
// program's bank file for the shared object.
void hand_on_bank_file();
// The program's start: the file handed on becomes its open bank file, with
// the status its open left; false when none is there (or it is not the file
// open_bank_file would open now).
bool take_handed_on_bank_file();
// The command, after the dialog: closes a file handed on that no program
// took.
void close_handed_on_bank_file();

}  // namespace blz::app

#endif  // BLZ_APP_HANDED_ON_DIRECTORY_H_
