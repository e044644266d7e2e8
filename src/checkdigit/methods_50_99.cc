// Check-digit methods 50 to 99 (see method_table.h).
#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"

namespace blz::checkdigit {
namespace {

}  // namespace

std::span<const Method> methods_50_to_99() { return {}; }

}  // namespace blz::checkdigit
