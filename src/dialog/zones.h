// Zones and field values.
//
// Every operation takes its inputs from the working fields (current_zone,
// field_name, field_value of SharedFields; the zone fields of DialogFields)
// and leaves forms_status as the last library call left it. The ones that
// hand a zone's form to the library begin with check_zone and do nothing
// further when it leaves kNotDone ("99", forms_calls.h).
#ifndef BLZ_DIALOG_ZONES_H_
#define BLZ_DIALOG_ZONES_H_

#include "dialog/dialog_fields.h"

namespace blz::dialog {

// The zone-table entry of current_zone, or null when current_zone is not a
// zone number from 01 to zone_count.
ZoneEntry* current_zone_entry();

// forms_status "00"; or "99", action_code "01" and "DIDAZE: Zonenbereich
// überschritten!" when current_zone is not 01-10.
void check_zone();
// The current zone's form into zone_form ("DIDAZE: Zonenzeiger leer!" and
// spaces when it holds none).
void load_zone_form();
// zone_form back into the pool (the zone's stored length only).
void save_zone_form();
// Appends zone_form, cut of trailing spaces, to the pool for current_zone
// ("DIDAZE: Maske ungültig!" / "DIDAZE: Pufferüberlauf. Maske nicht ladbar!").
void store_zone_form();
// Clears current_zone's entry and closes the gap in the pool.
void free_zone_form();
// Makes field_name the library's current field of zone_form; "99" when it
// is not found after two restarts (the library error is shown).
void find_field();
// field_value := the value of field_name in the current zone.
void get_field_value();
// The value of field_name := field_value; shown (in field_colour when
// colour_flag is 1) and saved.
void put_field_value();
void colour_on();
void colour_off();
// The current zone's mask name := spaces; redraw_masks.
void release_mask();
// The current zone's form on the screen at its position (with one retry at
// the position the library corrected); the library error when both fail.
// masks::show_mask is this operation.
void show_zone();
// Shows every zone that holds a mask again, lowest first.
void redraw_masks();
// Sets every zone-table entry back to empty (start 0, length 0, position
// "0000", no mask name).
void reset_zone_table();

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_ZONES_H_
