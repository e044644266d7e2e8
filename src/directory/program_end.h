// The jump to the program's common end.
//
// A fatal failure (the bank file cannot be started while the list is
// filled, for example) does not travel back up through the dialog: the
// operation that meets it has already shown its message and ends the whole
// call of the program at once. The main entry catches the jump and runs its
// shut-down, which closes the file, puts the caller's screen back and ends
// the forms library.
#ifndef BLZ_DIRECTORY_PROGRAM_END_H_
#define BLZ_DIRECTORY_PROGRAM_END_H_

namespace blz::directory {

// Thrown by end_call(); caught only by the program's main entry.
struct CallEnded {};

// Leaves the current call of the program for its shut-down. Never returns.
[[noreturn]] void end_call();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_PROGRAM_END_H_
