#include "shared/working_fields.h"

namespace blz {

SharedFields& shared() {
  static SharedFields fields;
  return fields;
}

void reset_shared_fields() { shared() = SharedFields{}; }

bool forms_failed(const Text<2>& status) {
  return compare_text(status.view(), "01") >= 0 &&
         compare_text(status.view(), "99") <= 0;
}

}  // namespace blz
