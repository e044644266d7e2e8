// formdlg.so: the C entries of platform/formslib/formdlg.h over one engine per process,
// drawing on the terminal with ncursesw. Only these entries are exported.
#pragma GCC visibility push(default)
#include "platform/formslib/formdlg.h"
#pragma GCC visibility pop

#include <type_traits>

#include "platform/formslib/forms_operations.h"
#include "platform/formslib/curses_terminal.h"
#include "platform/formslib/engine.h"

namespace {

using blz::formslib::Engine;

Engine& engine() {
  // Never destroyed: a caller may still call fdexp while the process ends.
  static Engine* the_engine =
      new Engine([] { return blz::formslib::open_curses_terminal({}); });
  return *the_engine;
}

// Unloading the library or ending the process with the terminal still
// taken gives it back as well.
__attribute__((destructor)) void give_terminal_back() {
  blz::formslib::restore_terminal_now();
}

}  // namespace

// formdlg.h declares each entry of the list (so that it is exported), with
// the list's parameters.
#define BLZ_FORMDLG_DECLARED(name, params, args)                          \
  static_assert(                                                          \
      std::is_same_v<decltype(::name), int(BLZ_FORMS_PARAMETERS params)>, \
      #name " differs between formdlg.h and the operations");
BLZ_FORMS_OPERATIONS(BLZ_FORMDLG_DECLARED)
#undef BLZ_FORMDLG_DECLARED
static_assert(std::is_same_v<decltype(::fdexp), void()>);

extern "C" {

#define BLZ_FORMDLG_ENTRY(name, params, args)       \
  int name(BLZ_FORMS_PARAMETERS params) {           \
    return engine().name(BLZ_FORMS_ARGUMENTS args); \
  }
BLZ_FORMS_OPERATIONS(BLZ_FORMDLG_ENTRY)
#undef BLZ_FORMDLG_ENTRY

// Async-signal-safe: no allocation, no curses, only write and tcsetattr.
void fdexp(void) { blz::formslib::restore_terminal_now(); }

}  // extern "C"
