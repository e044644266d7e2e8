#include "dialog/dialog_fields.h"

namespace blz::dialog {

DialogFields& dialog() {
  static DialogFields fields;
  return fields;
}

void reset_dialog_fields() { dialog() = DialogFields{}; }

}  // namespace blz::dialog
