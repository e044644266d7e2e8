#include "dialog/forms_calls.h"

#include <cstdint>

#include "forms/forms_access.h"
#include "shared/working_fields.h"

namespace blz::dialog::lib {
namespace {

template <typename Call>
void call(Call&& c) {
  forms::FormsLibrary* forms = forms::current_forms();
  if (forms == nullptr) {
    shared().forms_status = kNotDone;
    return;
  }
  shared().return_code =
      static_cast<std::int16_t>(c(*forms, shared().forms_status.data()));
}

}  // namespace

using forms::FormsLibrary;

bool available() { return forms::current_forms() != nullptr; }

#define BLZ_DIALOG_CALL(name, params, args)          \
  void name params {                                 \
    call([&](FormsLibrary& library, char* status) {  \
      return library.name(BLZ_FORMS_ARGUMENTS args); \
    });                                              \
  }
BLZ_FORMS_OPERATIONS(BLZ_DIALOG_CALL)
#undef BLZ_DIALOG_CALL

}  // namespace blz::dialog::lib
