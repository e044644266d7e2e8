// "formghlp.dle": the stand-in for the outside help program. It shows one
// page for the mask and field named in the parameter block, through the
// forms library the calling program runs, waits for a key, puts the screen
// back and returns 0.
#include <cstdint>

#include "forms/forms_access.h"
#include "platform/helpstub/help_page.h"
#include "shared/fixed_text.h"
#include "shared/working_fields.h"

namespace {

using blz::Text;

void show_help(blz::forms::FormsLibrary& forms, const char* block) {
  const blz::helpstub::HelpRequest request =
      blz::helpstub::parse_help_block(block);
  Text<blz::forms::kFormBytes> form;
  if (!blz::helpstub::read_help_form(
          blz::helpstub::locate_help_library(request.library), request.mask,
          form))
    form = blz::helpstub::builtin_help_form(request);

  Text<2> status{"00"};
  Text<blz::kScreenBytes> screen;
  forms.fdgetscreen(status.data(), screen.data());
  Text<4> position{"0811"};
  forms.fdshowform(status.data(), position.data(), form.data());
  if (status[0] != '0')  // not fitting: once more where the library says
    forms.fdshowform(status.data(), position.data(), form.data());
  Text<4> wait{"0000"};
  Text<80> text;
  Text<3> key_code;
  Text<3> key_number;
  Text<4> pointer;
  do {
    forms.fdgetkey(status.data(), wait.data(), text.data(), key_code.data(),
                   key_number.data(), pointer.data());
  } while (status == Text<2>("09") || status == Text<2>("15"));
  forms.fdputscreen(status.data(), screen.data());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int formghlp(
    char* help_block) {
  blz::forms::FormsLibrary* forms = blz::forms::current_forms();
  if (forms == nullptr && blz::forms::forms_in_process() &&
      blz::forms::load_forms())
    forms = blz::forms::current_forms();
  if (forms != nullptr && help_block != nullptr) show_help(*forms, help_block);
  return 0;
}
