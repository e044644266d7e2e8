// The description of the mask library file "ueber.frm": records of 12 to
// 5008 bytes, keyed by the 12-character mask name in bytes 1-12 (unique).
// The mask compiler writes the file with it and the mask library reads it,
// so both always agree on it.
#ifndef BLZ_MASKS_MASK_LIBRARY_FILE_H_
#define BLZ_MASKS_MASK_LIBRARY_FILE_H_

#include "platform/isam/indexed_file.h"

namespace blz::masks {

inline constexpr std::size_t kMaskLibraryMinRecord = 12;
inline constexpr std::size_t kMaskLibraryMaxRecord = 5008;
inline constexpr std::size_t kMaskNameLength = 12;

// The masks the dialogs ask for whatever the caller's mask variant, which
// every library must hold (the mask compiler requires them, the command
// checks them before the dialog starts).
inline constexpr const char* kSharedMaskNames[] = {
    "blz-frage", "auftrag-bez", "satz-loesch?", "satz-da!", "call-hilfe1"};

inline isam::FileDescription mask_library_description() {
  return isam::FileDescription{kMaskLibraryMinRecord, kMaskLibraryMaxRecord,
                               isam::KeySpec{0, kMaskNameLength}, std::nullopt};
}

}  // namespace blz::masks

#endif  // BLZ_MASKS_MASK_LIBRARY_FILE_H_
