// Zones: the stacked masks, their forms in the zone pool, and field values
// by field name.
#include "dialog/zones.h"

#include <algorithm>
#include <cstring>

#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/messages.h"
#include "platform/formslib/forms_statuses.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

constexpr std::string_view kZoneOutOfRange =
    "DIDAZE: Zonenbereich \x81"
    "berschritten!";
constexpr std::string_view kZoneEmpty = "DIDAZE: Zonenzeiger leer!";
constexpr std::string_view kMaskInvalid = "DIDAZE: Maske ung\x81ltig!";
constexpr std::string_view kPoolOverflow =
    "DIDAZE: Puffer\x81"
    "berlauf. Maske nicht ladbar!";

void clear_entry(ZoneEntry& e) { e = ZoneEntry{}; }

char* pool_at(std::uint16_t start) {
  return dialog().zone_pool.data() + (start - 1);
}

// zone_form and zone_position for the current zone (after check_zone).
void take_zone_form() {
  load_zone_form();
  if (ZoneEntry* e = current_zone_entry()) dialog().zone_position = e->position;
}

}  // namespace

ZoneEntry* current_zone_entry() {
  const Digits<2>& zone = shared().current_zone;
  if (!zone.numeric()) return nullptr;
  std::int64_t n = zone.value();
  std::int64_t count =
      std::min<std::int64_t>(dialog().zone_count.value(), kZoneCount);
  if (n < 1 || n > count) return nullptr;
  return &dialog().zone_table[n - 1];
}

void reset_zone_table() {
  for (ZoneEntry& e : dialog().zone_table) clear_entry(e);
}

void check_zone() {
  SharedFields& s = shared();
  s.forms_status = "00";
  if (s.current_zone == dialog().accepted_zone) return;
  lib::fdfindstart();
  if (current_zone_entry() != nullptr) {
    dialog().accepted_zone = s.current_zone;
    return;
  }
  // The message walks the message form and sets statuses of its own, so the
  // refusal is set after it.
  show_message_text(kZoneOutOfRange);
  s.forms_status = kNotDone;
  s.action_code = kEsc;
}

void load_zone_form() {
  DialogFields& d = dialog();
  ZoneEntry* e = current_zone_entry();
  if (e == nullptr || e->start == 0) {
    d.zone_form.fill(' ');
    show_message_text(kZoneEmpty);
    return;
  }
  d.zone_form.fill(' ');
  std::memcpy(d.zone_form.data(), pool_at(e->start), e->length);
}

void save_zone_form() {
  ZoneEntry* e = current_zone_entry();
  if (e == nullptr || e->start == 0) {
    show_message_text(kZoneEmpty);
    return;
  }
  std::memcpy(pool_at(e->start), dialog().zone_form.data(), e->length);
}

void store_zone_form() {
  DialogFields& d = dialog();
  ZoneEntry* e = current_zone_entry();
  if (e == nullptr) return;
  if (d.zone_form.is_spaces()) {
    show_message_text(kMaskInvalid);
    return;
  }
  std::uint16_t start = 1;
  for (const ZoneEntry& z : d.zone_table)
    start = std::max<std::uint16_t>(start, z.start + z.length);
  auto length =
      static_cast<std::uint16_t>(trim_right(d.zone_form.view()).size());
  e->start = start;
  e->length = length;
  if (start + length > kZonePoolBytes) {
    clear_entry(*e);
    show_message_text(kPoolOverflow);
    return;
  }
  std::memcpy(pool_at(start), d.zone_form.data(), length);
}

void free_zone_form() {
  DialogFields& d = dialog();
  ZoneEntry* e = current_zone_entry();
  if (e == nullptr || e->start == 0) return;
  std::uint16_t gap_start = e->start;
  std::uint16_t gap_end = e->start + e->length;
  clear_entry(*e);
  for (;;) {
    ZoneEntry* next = nullptr;
    for (ZoneEntry& z : d.zone_table)
      if (z.start != 0 && z.start == gap_end) next = &z;
    if (next == nullptr) return;
    // zone_form is the scratch buffer of the move; load_mask fills it only
    // after this.
    std::memcpy(d.zone_form.data(), pool_at(next->start), next->length);
    std::memcpy(pool_at(gap_start), d.zone_form.data(), next->length);
    next->start = gap_start;
    gap_start += next->length;
    gap_end += next->length;
  }
}

void find_field() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  check_zone();
  if (s.forms_status == kNotDone) return;
  int restarts = 2;
  for (;;) {
    if (forms_failed(s.forms_status)) {
      if (restarts == 0) {
        forms_error_message();
        s.forms_status = kNotDone;
        return;
      }
      lib::fdfindstart();
      --restarts;
      continue;
    }
    lib::fdfindnext(d.zone_position.data(), d.zone_form.data(),
                    d.name_buffer.data(), d.field_type.data());
    if (s.forms_status == forms::kOk &&
        compare_text(d.name_buffer.view(), s.field_name.view()) == 0)
      return;
  }
}

namespace {

// The current zone's form in zone_form with field_name as the library's
// current field; false (with "99") when the zone or the field is not there.
bool select_named_field() {
  SharedFields& s = shared();
  check_zone();
  if (s.forms_status == kNotDone) return false;
  take_zone_form();
  find_field();
  return !(s.forms_status == kNotDone);
}

}  // namespace

void get_field_value() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  if (!select_named_field()) return;
  lib::fdgetvalue(d.zone_form.data(), d.value_buffer.data());
  s.field_value = d.value_buffer;
}

void put_field_value() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  if (!select_named_field()) return;
  if (d.colour_flag == 1) lib::fdsetcolor(d.field_colour.data());
  d.value_buffer = s.field_value;
  lib::fdputvalue(d.zone_form.data(), d.value_buffer.data());
  lib::fdshowfield(d.zone_form.data());
  save_zone_form();
  if (forms_failed(s.forms_status)) forms_error_message();
}

void colour_on() { dialog().colour_flag = 1; }
void colour_off() { dialog().colour_flag = 0; }

void show_zone() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  check_zone();
  if (s.forms_status == kNotDone) return;
  load_zone_form();
  ZoneEntry* e = current_zone_entry();
  if (e == nullptr) return;
  d.zone_position = e->position;
  lib::fdshowform(d.zone_position.data(), d.zone_form.data());
  if (forms_failed(s.forms_status)) {
    lib::fdshowform(d.zone_position.data(), d.zone_form.data());
    e->position = d.zone_position;
  }
  if (forms_failed(s.forms_status)) forms_error_message();
}

void release_mask() {
  if (ZoneEntry* e = current_zone_entry()) e->mask_name.fill(' ');
  redraw_masks();
}

void redraw_masks() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  lib::fdhidescreen();
  if (s.forms_status == forms::kOk) pause_hundredths(5);
  Digits<2> kept = s.current_zone;
  std::int64_t count = std::min<std::int64_t>(d.zone_count.value(), kZoneCount);
  for (std::int64_t z = 1; z <= count; ++z) {
    if (d.zone_table[z - 1].mask_name.is_spaces()) continue;
    s.current_zone.set(z);
    show_zone();
  }
  s.current_zone = kept;
  // Before any mask is loaded (a file error at start) there is nothing to
  // take back, and "Zonenzeiger leer!" would only confuse the user.
  const ZoneEntry* e = current_zone_entry();
  if (e != nullptr && e->start == 0) {
    d.zone_form.fill(' ');
    return;
  }
  take_zone_form();
}

}  // namespace blz::dialog
