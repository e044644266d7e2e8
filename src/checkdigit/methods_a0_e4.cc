// Check-digit methods a0 to e4 (see method_table.h).
#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"

namespace blz::checkdigit {
namespace {

}  // namespace

std::span<const Method> methods_a0_to_e4() { return {}; }

}  // namespace blz::checkdigit
