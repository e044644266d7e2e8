// A look at the mask library before the dialog starts: can it be opened,
// and which mask variants does it hold. The blzwahl command checks this
// before it draws anything or touches the directory, without the dialog
// layer. It opens the library as the run's shared FLIB and leaves it open
// for the dialog's start (open_mask_library takes it as it is), so that the
// library is opened once; while another program of the run has FLIB open,
// it reads the file on its own.
#ifndef BLZ_MASKS_MASK_LIBRARY_PROBE_H_
#define BLZ_MASKS_MASK_LIBRARY_PROBE_H_

#include <string>
#include <vector>

#include "platform/isam/indexed_file.h"

namespace blz::masks {

struct MaskLibraryProbe {
  // The file as locate_mask_library() finds it.
  std::string path;
  // The status of opening it for input: "00" to "02" it opens; "35" it is
  // missing; anything else it is no mask library (or cannot be read).
  isam::Status status;
  // The variants v whose list mask "blz-wahl"v it holds, in key order.
  std::string variants;

  bool opens() const { return compare_text(status.view(), "02") <= 0; }
};

MaskLibraryProbe probe_mask_library();

// The masks the dialog of mask variant `variant` asks for: its list, record
// and search forms and the shared masks, without their padding.
std::vector<std::string> masks_of_dialog(char variant);

// What is wrong with one of those masks in the library at `path`.
struct MaskFault {
  enum class Kind { kNone, kMissing, kDamaged, kUnreadable };
  Kind kind = Kind::kNone;
  std::string mask;     // its name, without padding
  isam::Status status;  // kUnreadable: the status of the read
};

// Reads each mask of `names` and checks that its form follows the form
// layout (platform/formslib/form_format.h) as the forms library reads it: the first
// mask that is missing, empty or damaged, or cannot be read; kNone when all
// are sound.
MaskFault check_masks(const std::string& path,
                      const std::vector<std::string>& names);
// The same for the library `probe` looked at: read through the open it
// handed on to the dialog when there is one (the library is opened once),
// else opened on its own.
MaskFault check_masks(const MaskLibraryProbe& probe,
                      const std::vector<std::string>& names);

}  // namespace blz::masks

#endif  // BLZ_MASKS_MASK_LIBRARY_PROBE_H_
