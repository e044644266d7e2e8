#include "diagnostic.h"

namespace blz::maskc {

std::string Diagnostic::str() const {
  if (file.empty()) return "maskc: " + message;
  if (line <= 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}

}  // namespace blz::maskc
