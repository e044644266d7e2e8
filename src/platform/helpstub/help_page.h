// The page the help stand-in shows: a help mask from the help library, or
// a built-in page naming the mask and field the help was asked for.
#ifndef BLZ_PLATFORM_HELPSTUB_HELP_PAGE_H_
#define BLZ_PLATFORM_HELPSTUB_HELP_PAGE_H_

#include <string>
#include <string_view>

#include "platform/formslib/form_format.h"
#include "shared/fixed_text.h"

namespace blz::helpstub {

// The parameter block as the dialog layer passes it.
struct HelpRequest {
  std::string library;  // positions 1-64, trimmed
  std::string mask;     // 137-148, trimmed
  std::string field;    // 149-170, trimmed
};
HelpRequest parse_help_block(const char* block);

// Where the help library is: $BLZ_HELP_LIBRARY, else the name in the current
// folder, the program folder or the installed data folder; "" when absent.
std::string locate_help_library(const std::string& name);

// The form of mask `mask` from the help library at `path`, if it holds one.
bool read_help_form(const std::string& path, const std::string& mask,
                    Text<forms::kFormBytes>& form);

// The built-in page (code page 437).
Text<forms::kFormBytes> builtin_help_form(const HelpRequest& request);

}  // namespace blz::helpstub

#endif  // BLZ_PLATFORM_HELPSTUB_HELP_PAGE_H_
