#include "directory/selection.h"

#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file.h"
#include "directory/list_fields.h"
#include "directory/list_page.h"
#include "masks/mask_library.h"
#include "shared/working_fields.h"

namespace blz::directory {

void choose_line() {
  SharedFields& s = shared();
  ListFields& l = list();
  if (l.current_line == "00") {
    s.action_code = dialog::kEsc;
    return;
  }
  const std::int64_t line = l.current_line.value();
  bank_record().set_search_key(l.line_key(line).view());
  read_bank_record_locked();
  if (bank_file_status() == isam::kLocked) {
    // Another user is changing it: hand over the record as it stands.
    bank_record().record_number = l.line_number(line).view();
    read_bank_record_by_number();
  }
  if (bank_file_status()[0] > '0') {
    // Deleted meanwhile (or unreadable): never hand over a stale record;
    // show the page as the file is now and let the user choose again.
    fill_page();
    s.action_code = dialog::kGoOn;
    s.event_kind = dialog::kEventKey;
  }
}

void show_list_help() {
  SharedFields& s = shared();
  const char kept = s.current_zone[1];
  s.current_zone = "10";
  s.mask_name = "call-hilfe1";
  s.mask_position = "0215";
  masks::load_mask();
  masks::show_mask();
  dialog::lib::fdclearkey();
  dialog::read_key();
  dialog::release_mask();
  dialog::lib::fdputscreen(s.saved_screen.data());
  dialog::redraw_masks();
  s.current_zone[0] = '0';
  s.current_zone[1] = kept;
  s.action_code = dialog::kGoOn;
}

}  // namespace blz::directory
