// Writing the mask library "ueber.frm".
#ifndef BLZ_TOOLS_MASKC_LIBRARY_FILE_H_
#define BLZ_TOOLS_MASKC_LIBRARY_FILE_H_

#include <string>
#include <vector>

#include "mask_compiler.h"

namespace blz::maskc {

// Writes one record per mask (the 12-character name and the stored form)
// into a new indexed file beside `path` and renames it to `path` once every
// record is written, so `path` holds either the old library or the whole
// new one. Returns false with `error` set when anything failed; `path` is
// then untouched.
bool write_mask_library(const std::string& path,
                        const std::vector<CompiledMask>& masks,
                        std::string& error);

}  // namespace blz::maskc

#endif  // BLZ_TOOLS_MASKC_LIBRARY_FILE_H_
