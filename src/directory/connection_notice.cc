#include "directory/connection_notice.h"

#include <string>

#include "dialog/messages.h"
#include "directory/bankfile/bank_file.h"
#include "shared/working_fields.h"

namespace blz::directory {

void show_connection_notice(bool& shown) {
  const std::string notice = take_bank_file_notice();
  if (notice.empty() && !shown) return;
  SharedFields& s = shared();
  const Text<80> kept = s.field_value;
  s.field_value = notice;
  dialog::show_startup_message();
  s.field_value = kept;
  shown = !notice.empty();
}

}  // namespace blz::directory
