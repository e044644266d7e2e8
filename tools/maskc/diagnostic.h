// Errors found in mask sources, reported as "file:line: message".
#ifndef BLZ_TOOLS_MASKC_DIAGNOSTIC_H_
#define BLZ_TOOLS_MASKC_DIAGNOSTIC_H_

#include <string>
#include <vector>

namespace blz::maskc {

struct Diagnostic {
  std::string file;  // empty for errors of the library as a whole
  int line = 0;      // 1-based; 0 when no line applies
  std::string message;

  // "file:line: message", "file: message" or "maskc: message".
  std::string str() const;
};

using Diagnostics = std::vector<Diagnostic>;

}  // namespace blz::maskc

#endif  // BLZ_TOOLS_MASKC_DIAGNOSTIC_H_
