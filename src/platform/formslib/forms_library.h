// The forms library as the dialog layer sees it.
//
// One virtual operation per entry point of formdlg.h, with the same
// arguments (status first, fixed-width fields by reference); the list is in
// forms_operations.h. Three implementations exist: the terminal library
// itself (which formdlg.so exports), its scripted twin for tests (no
// terminal; events from a script), and the forwarding one that calls the
// entry points of a loaded formdlg.so. Wrappers that change or watch a few
// operations derive from FormsWrapper (forms_wrapper.h).
#ifndef BLZ_PLATFORM_FORMSLIB_FORMS_LIBRARY_H_
#define BLZ_PLATFORM_FORMSLIB_FORMS_LIBRARY_H_

#include "platform/formslib/forms_operations.h"

namespace blz::forms {

class FormsLibrary {
 public:
  virtual ~FormsLibrary() = default;

#define BLZ_FORMS_DECLARE(name, params, args) \
  virtual int name(BLZ_FORMS_PARAMETERS params) = 0;
  BLZ_FORMS_OPERATIONS(BLZ_FORMS_DECLARE)
#undef BLZ_FORMS_DECLARE

  // The exit routine: gives the terminal back; async-signal-safe.
  virtual void fdexp() = 0;
};

}  // namespace blz::forms

#endif  // BLZ_PLATFORM_FORMSLIB_FORMS_LIBRARY_H_
