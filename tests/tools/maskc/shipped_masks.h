// Test helper: every mask source shipped in masks/, compiled once.
#ifndef BLZ_TESTS_MASKS_SHIPPED_MASKS_H_
#define BLZ_TESTS_MASKS_SHIPPED_MASKS_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mask_compiler.h"

namespace blz::maskc::testing {

// Compiles the .mask files of the source folder once per process and keeps the results for lookup
// by form name; a source that yields no mask gets no entry, and one error list serves all the
// files.
struct Shipped {
  std::vector<CompiledMask> masks;
  Diagnostics errors;

  const CompiledMask* find(const std::string& name) const {
    for (const auto& m : masks)
      if (m.form.name == name) return &m;
    // Null means that no compiled mask has this name.
    return nullptr;
  }
};

inline const Shipped& shipped_masks() {
  static const Shipped shipped = [] {
    Shipped s;
    std::vector<std::filesystem::path> paths;
    for (const auto& e :
         std::filesystem::directory_iterator(BLZ_MASK_SOURCE_DIR))
      if (e.path().extension() == ".mask") paths.push_back(e.path());
    // Directory order is unspecified; sorting keeps masks and messages in the same order on every
    // run.
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (auto m =
              compile_mask_text(text.str(), p.filename().string(), s.errors))
        s.masks.push_back(std::move(*m));
    }
    return s;
  }();
  return shipped;
}

}  // namespace blz::maskc::testing

#endif  // BLZ_TESTS_MASKS_SHIPPED_MASKS_H_
