// The help call: F1 handed to the outside help program.
#include "dialog/help.h"

#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

constexpr std::string_view kHelpProgram = "formghlp.dle";
constexpr std::string_view kHelpMissing = "Programm FORMGHLP nicht gefunden.";

}  // namespace

Text<170>& help_block() { return dialog().help_block; }

bool help_library_set() { return !is_spaces(help_block().data(), 64); }

void call_help(bool with_field) {
  SharedFields& s = shared();
  Text<170>& block = help_block();
  const ZoneEntry* zone = current_zone_entry();
  block.put(136, 12, zone != nullptr ? zone->mask_name.view() : "");
  block.put(148, 22, with_field ? s.field_name.sub(0, 22) : "");
  runtime::CallResult r = runtime::call_program(kHelpProgram, {block.data()});
  if (r.loaded) {
    s.return_code = r.result;
  } else {
    show_message_text(kHelpMissing);
    s.forms_status = kNotDone;
  }
  // Loaded afresh for every call.
  runtime::cancel_program(kHelpProgram);
}

}  // namespace blz::dialog
