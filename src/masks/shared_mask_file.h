// FLIB: the one mask-library file object of the run, shared by name among
// all programs of the process through the run environment.
#ifndef BLZ_MASKS_SHARED_MASK_FILE_H_
#define BLZ_MASKS_SHARED_MASK_FILE_H_

#include <memory>

#include "masks/mask_library.h"
#include "masks/mask_library_file.h"
#include "platform/isam/indexed_file.h"

namespace blz::masks {

inline constexpr char kSharedFileName[] = "FLIB";

struct SharedMaskFile {
  char record[kMaskLibraryMaxRecord];
  isam::FileDescription description;
  // Made by the open, with the name the opening program supplies.
  std::unique_ptr<isam::IndexedFile> file;
  // Opened by the blzwahl command's look at the library before the dialog
  // starts (mask_library_probe.h) and left open for the dialog's
  // open_mask_library, which takes it as it is instead of opening it again.
  bool handed_on = false;
};

// FLIB, attached on first use.
SharedMaskFile& shared_mask_file();

}  // namespace blz::masks

#endif  // BLZ_MASKS_SHARED_MASK_FILE_H_
