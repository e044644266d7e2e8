// The working fields of the mask library and the forms start-up.
#ifndef BLZ_MASKS_MASK_FIELDS_H_
#define BLZ_MASKS_MASK_FIELDS_H_

#include "shared/fixed_text.h"

namespace blz::masks {

struct MaskFields {
  Text<2> library_status{"00"};
  Text<64> library_name{"ueber.frm"};
  Text<1> forms_started_here;
  Text<4> forms_mode{"1111"};
  Text<128> environment_entry;
  Text<80> setting_name;
  Text<20> setting_value;
  bool start_failed = false;  // the program goes straight to its shut-down
};

MaskFields& mask_fields();
// Initial values again (a new run; tests). FLIB is not touched.
void reset_mask_fields();

}  // namespace blz::masks

#endif  // BLZ_MASKS_MASK_FIELDS_H_
