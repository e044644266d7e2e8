// The dialog layer's working fields.
//
// The dialog layer keeps up to ten stacked masks in numbered zones whose
// forms lie back to back in one 5120-byte pool, and exchanges names, values,
// colours, keys and pointer positions with the forms library through the
// fixed-width fields below. Like all working fields they are set once per run
// and keep their values between calls of the program.
#ifndef BLZ_DIALOG_DIALOG_FIELDS_H_
#define BLZ_DIALOG_DIALOG_FIELDS_H_

#include <cstdint>

#include "platform/formslib/form_format.h"
#include "shared/digits.h"
#include "shared/fixed_text.h"

namespace blz::dialog {

inline constexpr int kZoneCount = 10;
inline constexpr std::size_t kZonePoolBytes = 5120;
inline constexpr std::size_t kMessageFormBytes = 207;

struct ZoneEntry {
  std::uint16_t start = 0;     // position in the pool (from 1); 0 = no form
  std::uint16_t length = 0;    // bytes of the stored form
  Digits<4> position{"0000"};  // row, column of the form's top-left corner
  Text<12> mask_name;          // spaces = nothing shown
};

// The 207 bytes of the message form followed by spaces (messages.cc).
Text<forms::kFormBytes> message_form_bytes();

struct DialogFields {
  Digits<2> zone_count{"10"};
  Digits<2> accepted_zone{"99"};  // "00" forces a new check
  ZoneEntry zone_table[kZoneCount];
  Text<kZonePoolBytes> zone_pool;
  Text<forms::kFormBytes> zone_form;
  Digits<4> zone_position{"0000"};
  Text<256> name_buffer;
  Text<80> value_buffer;
  Text<8> field_type;
  Text<1> field_colour;
  std::uint8_t colour_flag = 0;  // 1 = colouring on

  // Keys (define-keys, read-key).
  Digits<3> key_code{"000"};
  Digits<3> key_number{"000"};
  Text<1> extended_flag{"n"};

  // Entry and pointer.
  Digits<2> cursor_place{"00"};
  Digits<2> resume_place{"00"};
  Text<4> pointer_position{"0000"};
  Text<30> pointer_field;
  Digits<4> wait_mode{"0000"};
  std::int64_t last_click_time = 0;  // clock time of the last single click

  // Messages. The message form is 207 bytes; it is kept in a whole form
  // buffer (spaces after it) because the library reads a form of 4096.
  Text<forms::kFormBytes> message_form = message_form_bytes();
  Text<20> answer_text;

  // The help call's parameter block (help.h).
  Text<170> help_block = initial_help_block();

  static Text<170> initial_help_block() {
    Text<170> block;
    block.put(0, 64, "ueberhlp.frm");
    block.put(64, 72, "ueberref.idd");
    return block;
  }
};

// The one set of dialog fields of this run.
DialogFields& dialog();

// Puts the dialog fields back to their initial values (a new run; tests).
void reset_dialog_fields();

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_DIALOG_FIELDS_H_
