// Forms start-up and shutdown.
#ifndef BLZ_MASKS_FORMS_STARTUP_H_
#define BLZ_MASKS_FORMS_STARTUP_H_

#include "shared/fixed_text.h"

namespace blz::masks {

// "J" while this program owns the forms library; space otherwise.
Text<1>& forms_started_here();
// Display mode handed to formdlg ("1111" initially).
Text<4>& forms_mode();

// Starts (or borrows) the forms library, reads FDDISP/FDGRAPH, defines the
// 69 keys and opens the mask library. Leaves current_zone "01".
void start_forms();
// Ends what start_forms started here; nothing when the library was borrowed.
void end_forms();
// True after start_forms found the mask library missing, or the forms
// library loaded but refusing to start: the program goes straight to its
// shut-down.
bool start_failed();

void read_display_settings();
void define_keys();
void define_key();

}  // namespace blz::masks

#endif  // BLZ_MASKS_FORMS_STARTUP_H_
