// A FormsLibrary that forwards every operation to the C entry points of a
// loaded "formdlg.so" (formdlg.h).
#ifndef BLZ_FORMS_FORWARDING_FORMS_H_
#define BLZ_FORMS_FORWARDING_FORMS_H_

#include <memory>

#include "platform/formslib/forms_library.h"

namespace blz::forms {

// The entry points resolved from the loaded formdlg.so; null when formdlg.so
// cannot be loaded or lacks an entry point.
std::unique_ptr<FormsLibrary> load_forwarding_forms();

// fdexp of the loaded formdlg.so, or null.
void (*loaded_fdexp())();

}  // namespace blz::forms

#endif  // BLZ_FORMS_FORWARDING_FORMS_H_
