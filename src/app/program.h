// The program's two entries and its common end.
//
// A calling program calls the main entry by name with four parameters by
// reference: chosen_code (8 characters, out), chosen_name (27, out),
// chosen_role (1, out: "E", "A" or a space) and mask_variant (1, in). The
// three out parameters are written only when the user chose a bank; when
// the user left the list (Esc, Alt+X, Alt+F4) they keep the caller's
// values. The result is return_code: what the last call of the forms
// library left there.
//
// The close-down entry closes the bank file if it is open; the run
// environment calls it when it cancels the program, so that a cancelled
// program never leaves the file open.
#ifndef BLZ_APP_PROGRAM_H_
#define BLZ_APP_PROGRAM_H_

#include <cstdint>

namespace blz::app {

std::int16_t main_entry(char* chosen_code, char* chosen_name, char* chosen_role,
                        const char* mask_variant);
void close_down_entry();

// The steps of the main entry, for its tests.
// After a choice: chosen_role := the answer to "blz-frage" ("E", "A" or a
// space after Esc).
void ask_closing_question(char* chosen_role);
// Closes the bank file if open, puts the caller's screen back when this
// call saved it, ends the forms library if this call started it.
void shut_down();

// The working fields of the whole program back to their initial values, as
// when the program is first entered in a run (tests; a new load of the
// shared object gets them anyway).
void reset_program_fields();

}  // namespace blz::app

#endif  // BLZ_APP_PROGRAM_H_
