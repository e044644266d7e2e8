// The mask library "ueber.frm" and the loading and showing of masks.
#ifndef BLZ_MASKS_MASK_LIBRARY_H_
#define BLZ_MASKS_MASK_LIBRARY_H_

#include <string>
#include <string_view>
#include <vector>

#include "shared/fixed_text.h"

namespace blz::masks {

// Status of the last open, read or close of the library.
Text<2>& library_status();
// The library's file name, 64 characters ("ueber.frm").
Text<64>& library_name();

// Attaches this program to the shared mask-library object FLIB of the run
// (the first program of the run creates it). Done on the first call of a
// run; the other operations attach by themselves when it was not done.
void attach_mask_library();

// Opens the library for input, shared, without locks (from start_forms).
void open_mask_library();
void close_mask_library();
// mask_name at mask_position into current_zone; forms_status.
void load_mask();
// The current zone's form on the screen; forms_status.
void show_mask();

// A sub-dialog's mask above the current one: current_zone one up, then
// `name` at `position` loaded and shown there. Its first entry starts at
// the beginning of its field (resume_place "00"), wherever a click left
// the cursor in the mask below.
void show_mask_in_next_zone(std::string_view name, std::string_view position);
// The end of a sub-dialog: release_mask, then current_zone one down.
void release_mask_of_sub_dialog();

// Where "ueber.frm" is found: $BLZ_MASK_LIBRARY if set, else the program
// folder, else the installed data folder; never the current folder.
std::string locate_mask_library();
// The places locate_mask_library() looks at, in order (for messages).
std::vector<std::string> mask_library_places();

}  // namespace blz::masks

#endif  // BLZ_MASKS_MASK_LIBRARY_H_
