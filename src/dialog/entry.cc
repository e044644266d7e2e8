// Field entry, the end of an entry, and pointer events.
#include "dialog/entry.h"

#include <chrono>

#include "dialog/clock.h"
#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/help.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "platform/formslib/forms_statuses.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

bool in_range(const Text<2>& code, std::string_view low,
              std::string_view high) {
  return compare_text(code.view(), low) >= 0 &&
         compare_text(code.view(), high) <= 0;
}

// Waits for the pointer button to come up after a button was drawn pressed.
// A library error ends the wait too, so a broken library cannot hang it.
void await_release() {
  Text<4> wait{"0000"};
  Text<80> text;
  Digits<3> code;
  Digits<3> number;
  Text<4> position;
  const Text<2>& st = shared().forms_status;
  do {
    lib::fdgetkey(wait.data(), text.data(), code.data(), number.data(),
                  position.data());
  } while (st == forms::kOk || st == forms::kRightPress ||
           st == forms::kLeftPress || st == forms::kMiddlePress);
}

}  // namespace

void enter_mask() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  for (;;) {
    check_zone();
    if (s.forms_status == kNotDone) return;
    d.name_buffer = s.field_name.view();
    load_zone_form();
    if (const ZoneEntry* e = current_zone_entry())
      d.zone_position = e->position;
    d.cursor_place = d.resume_place;
    d.resume_place = "00";
    lib::fduserentry(d.wait_mode.data(), d.zone_position.data(),
                     d.zone_form.data(), d.name_buffer.data(),
                     d.key_number.data(), d.pointer_position.data(),
                     d.cursor_place.data(), d.field_type.data());
    save_zone_form();
    s.event_kind = kEventKey;
    s.action_code = d.key_number.sub(1, 2);
    s.edit_key = kEditNone;
    classify_entry_end();
    if (s.action_code == kNoAction && s.edit_key == kEditNone)
      s.edit_key = kEditEnter;
    if (s.action_code == kF1 && help_library_set()) {
      call_help(true);
      if (s.forms_status != kNotDone) continue;
    }
    break;
  }
  find_field();
  if (s.forms_status == kNotDone) {
    s.action_code = kEsc;
    return;
  }
  lib::fdgetvalue(d.zone_form.data(), d.value_buffer.data());
  bool failed = forms_failed(s.forms_status);
  s.field_value = d.value_buffer;
  if (failed) {
    forms_error_message();
    s.action_code = kEsc;
  }
}

void classify_entry_end() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  const Text<2>& st = s.forms_status;
  if (st == forms::kOk) {
    if (in_range(s.action_code, kAltA, kAltZ)) find_hot_key_field();
  } else if (st == forms::kLeftPress) {
    std::int64_t now = clock().clock_time();
    if (clock_difference(d.last_click_time, now) > kDoubleClickInterval)
      d.last_click_time = now;
    else
      s.event_kind = kEventDoubleClick;
    resolve_click();
  } else if (st == forms::kMiddlePress) {
    s.event_kind = kEventClick;
    s.action_code = kFieldClicked;
    resolve_click();
  } else if (st == forms::kRelease) {
    s.action_code = kPointerReleased;
    s.event_kind = kEventRelease;
    d.resume_place = d.cursor_place;
  } else if (st == forms::kRightPress) {
    s.action_code = kEsc;
    s.event_kind = kEventCancel;
  } else if (forms_failed(st)) {
    forms_error_message();
    s.action_code = kEsc;
  }
}

void resolve_click() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  d.resume_place = d.cursor_place;
  handle_pointer();
  if (d.pointer_field[0] == '#') {
    translate_key_name();
    d.cursor_place = d.resume_place;
  } else {
    s.action_code = kFieldClicked;
  }
  d.resume_place = "00";
}

void handle_pointer() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  const Text<2> click = s.forms_status;
  check_zone();
  if (s.forms_status == kNotDone) return;
  const ZoneEntry* e = current_zone_entry();
  if (e == nullptr || e->start == 0) {
    d.pointer_field.fill(' ');
    return;
  }
  load_zone_form();
  d.zone_position = e->position;
  lib::fdtestposition(d.zone_position.data(), d.zone_form.data(),
                      d.pointer_position.data(), d.name_buffer.data(),
                      d.cursor_place.data(), d.field_type.data());
  d.pointer_field = d.name_buffer.sub(0, 30);
  if (d.field_type[0] == 'T' && click == forms::kLeftPress) {
    lib::fdbutdown(d.zone_position.data(), d.zone_form.data(),
                   d.name_buffer.data());
    if (s.forms_status != forms::kRelease) await_release();
    lib::fdhidescreen();
    if (s.forms_status == forms::kOk) pause_hundredths(5);
    lib::fdshowrest(d.zone_position.data(), d.zone_form.data());
    lib::fdshowscreen();
  } else if (d.field_type[0] == '9') {
    // The box becomes the library's current field (fdtestposition only
    // names it), so that its value is read and written, not another's.
    const Text<30> kept_name = s.field_name;
    s.field_name = d.pointer_field;
    find_field();
    s.field_name = kept_name;
    if (s.forms_status == kNotDone) return;
    lib::fdgetvalue(d.zone_form.data(), d.value_buffer.data());
    d.value_buffer = d.value_buffer == "J" ? "N" : "J$";
    lib::fdputvalue(d.zone_form.data(), d.value_buffer.data());
    lib::fdshowfield(d.zone_form.data());
    save_zone_form();
  }
}

void await_second_click() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  d.wait_mode = "0001";
  d.last_click_time = clock().clock_time();
  // Polls, then naps: a click that comes during the last nap is still taken.
  do {
    lib::fdgetkey(d.wait_mode.data(), s.field_value.data(), d.key_code.data(),
                  d.key_number.data(), d.pointer_position.data());
    if (s.forms_status == forms::kLeftPress) s.event_kind = kEventDoubleClick;
  } while (nap_within(d.last_click_time, kDoubleClickInterval));
  d.wait_mode = "0000";
}

void keep_cursor_place() { dialog().resume_place = dialog().cursor_place; }

void pause_hundredths(std::int64_t n) {
  // On the dialog clock; the steady clock bounds it as well, so that a clock
  // that stands still (a test's clock between its steps) cannot hold the
  // pause for ever. With the system clock both end together.
  const std::int64_t start = clock().clock_time();
  const auto steady_end = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(10 * (n + 1));
  while (nap_within(start, n) &&
         std::chrono::steady_clock::now() < steady_end) {
  }
}

}  // namespace blz::dialog
