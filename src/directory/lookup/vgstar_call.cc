#include "directory/lookup/vgstar_call.h"

#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::directory {

VgstarCall::VgstarCall()
    : entry_(
          reinterpret_cast<Entry>(runtime::find_symbol("VGSTAR", "VGSTAR"))) {}

void VgstarCall::compare(Text<20>& pattern, Text<80>& text, Text<1>& answer) {
  if (entry_ != nullptr) {
    shared().return_code = static_cast<std::int16_t>(
        entry_(pattern.data(), text.data(), answer.data()));
    return;
  }
  runtime::CallResult r = runtime::call_program(
      "VGSTAR", {pattern.data(), text.data(), answer.data()});
  shared().return_code = r.result;
}

}  // namespace blz::directory
