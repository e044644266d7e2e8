// Checks over the whole mask library: the masks the program asks for are
// there, and the masks that stand on the screen together fit into the
// 5120-byte zone pool together (each counted with trailing spaces cut).
#ifndef BLZ_TOOLS_MASKC_LIBRARY_CHECKS_H_
#define BLZ_TOOLS_MASKC_LIBRARY_CHECKS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "mask_compiler.h"

namespace blz::maskc {

inline constexpr std::size_t kZonePoolBytes = 5120;

// One set of masks that the dialogs keep in the zone pool at the same time.
struct PoolStack {
  std::string description;         // e.g. "list + record form + notice"
  std::vector<std::string> masks;  // the names counted (largest choice)
  std::size_t bytes = 0;
  bool fits() const { return bytes <= kZonePoolBytes; }
};

// The variants of the library: the characters v for which "blz-wahl" + v
// exists.
std::vector<char> library_variants(const std::vector<CompiledMask>& masks);

// The stacks of every variant:
//   list + record form + the largest notice ("satz-da!", "auftrag-bez",
//   "satz-loesch?"); list + search form; list + closing question;
//   list + help; and the worst leftover case: zones keep released forms
//   until they are loaded again, so the help (zone 10) may join the list,
//   the largest zone-02 mask and "auftrag-bez" (zone 03).
std::vector<PoolStack> pool_stacks(const std::vector<CompiledMask>& masks);

// Appends an error for a duplicate mask name, a missing mask and every
// stack that does not fit. Returns true when there was none.
bool check_library(const std::vector<CompiledMask>& masks, Diagnostics& errors);

}  // namespace blz::maskc

#endif  // BLZ_TOOLS_MASKC_LIBRARY_CHECKS_H_
