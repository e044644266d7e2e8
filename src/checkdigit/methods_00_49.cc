// Check-digit methods 00 to 49 (see method_table.h).
#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"

namespace blz::checkdigit {
namespace {

}  // namespace

std::span<const Method> methods_00_to_49() { return {}; }

}  // namespace blz::checkdigit
