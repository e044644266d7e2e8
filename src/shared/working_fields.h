// The program-wide working fields.
//
// The program is a set of operations over global, fixed-width working
// fields: an operation takes its inputs from named fields and leaves its
// results in named fields and status fields. The fields are set to their
// initial values once per run (when the program is first entered) and keep
// their values from one call of the program to the next.
//
// Fields that belong to one subsystem only (the bank record, the zone table,
// the list page, ...) live beside that subsystem; the ones here are shared by
// all of them.
#ifndef BLZ_SHARED_WORKING_FIELDS_H_
#define BLZ_SHARED_WORKING_FIELDS_H_

#include <cstdint>

#include "shared/digits.h"
#include "shared/fixed_text.h"

namespace blz {

inline constexpr std::size_t kScreenBytes = 4000;  // 80 x 25 char+attribute

struct SharedFields {
  // "F" + two digits (the field number) + "0", then spaces: the mask field
  // that the field operations work on.
  Text<30> field_name{"F000"};
  // The value read from or written into a field; also the text of prompts.
  Text<80> field_value;
  // Result of the last call of the forms library, the help program or
  // VGSTAR; handed back to the caller at the end. Never set by the program.
  std::int16_t return_code = 0;
  // First argument of every forms-library call: "00" success, "01"-"99"
  // failure or event; "99" also for the program's own refusals.
  Text<2> forms_status{"00"};
  // Action of the last key or pointer event ("01" Esc ... "67", "00" none,
  // "98" released, "99" click on a field); "07" is the neutral value.
  Digits<2> action_code{"00"};
  // Editing key that ended the last entry: "200" Enter, "002" Ins,
  // "003" Home, "004" End, "005" Del, "000" none.
  Digits<3> edit_key{"000"};
  // Kind of the last event: "00" key, "01" click (status 13), "02" status
  // 09, "03" released, "04" double click.
  Digits<2> event_kind{"00"};
  // The zone (stacked mask place) the dialog operations work on.
  Digits<2> current_zone{"01"};
  // Inputs of load-mask: name and position (row, column).
  Text<12> mask_name;
  Digits<4> mask_position{"0000"};
  // The caller's screen, taken at start and put back at the end.
  Text<kScreenBytes> saved_screen;
  // "blz-wahl", "blz-show", "blz-such" + mask variant + 3 spaces.
  Text<12> list_mask_name;
  Text<12> show_mask_name;
  Text<12> search_mask_name;

  // Characters 2-3 of field_name.
  DigitsRef<2> field_number() { return DigitsRef<2>{field_name.bytes + 1}; }
  // field_name := "F" + nn + "0" + spaces.
  void set_field_number(std::int64_t nn) {
    field_name = "F000";
    field_number().set(nn);
  }
};

// The one set of shared fields of this run.
SharedFields& shared();

// Puts every shared field back to its initial value, as at the start of a
// run (used when the run environment cancels the program, and by tests).
void reset_shared_fields();

// Status tests of the conventions: a forms status counts as a failure when,
// compared as text, it lies from "01" to "99" ("00" and spaces are success).
bool forms_failed(const Text<2>& status);

}  // namespace blz

#endif  // BLZ_SHARED_WORKING_FIELDS_H_
