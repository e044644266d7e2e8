// Which forms library the dialog layer talks to.
//
// In a run it is the forwarding library over the entry points of the loaded
// "formdlg.so". A test (or a caller that brings its own engine) hands one in
// with use_forms; it is seen by every program of the process (also the help
// program) and takes precedence over the loaded one.
#ifndef BLZ_FORMS_FORMS_ACCESS_H_
#define BLZ_FORMS_FORMS_ACCESS_H_

#include "platform/formslib/forms_library.h"

namespace blz::forms {

// The library in use, or null while none is loaded or handed in.
FormsLibrary* current_forms();

// Hands in a library for the whole process (null takes it back). The caller
// keeps it alive while it is in use.
void use_forms(FormsLibrary* library);

// Loads "formdlg.so" by the name "formdlg" through the run environment and
// makes the forwarding library over it this program's library. True when
// it is loaded (also when it was loaded before); false when the shared
// object or one of its entry points cannot be found.
bool load_forms();

// True when "formdlg.so" is loaded in this process already (by this program,
// another program of the run or a C caller). Loads nothing.
bool forms_in_process();

// The library's exit routine fdexp as a plain function, for the run
// environment's exit-routine slot; null when no library is in use.
using ExitRoutine = void (*)();
ExitRoutine forms_exit_routine();

}  // namespace blz::forms

#endif  // BLZ_FORMS_FORMS_ACCESS_H_
