// The message line: messages, library errors, prompts, the start-up notice.
#include "dialog/messages.h"

#include <cstring>
#include <string>

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/help.h"
#include "dialog/key_codes.h"
#include "platform/formslib/forms_statuses.h"
#include "platform/runtime/runtime.h"
#include "shared/cp437.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

constexpr char kMessagePosition[] = "2501";

bool name_is(std::string_view field) {
  return compare_text(dialog().name_buffer.view(), field) == 0;
}

// Walks the message form from its first field until `field` is delivered;
// false when a call fails first.
bool walk_message_form_to(std::string_view field) {
  DialogFields& d = dialog();
  lib::fdfindstart();
  while (!forms_failed(shared().forms_status)) {
    lib::fdfindnext(d.zone_position.data(), d.message_form.data(),
                    d.name_buffer.data(), d.field_type.data());
    if (!forms_failed(shared().forms_status) && name_is(field)) return true;
  }
  return false;
}

// The text on the console and one line read; the line's first character
// stands for the key that closes the message.
void console_message() {
  SharedFields& s = shared();
  runtime::console_write_line(cp437_to_utf8(dialog().value_buffer.view()));
  std::string line = runtime::console_read_line();
  std::string typed;
  if (!utf8_to_cp437(line, typed) && typed.empty() && !line.empty())
    typed = line.substr(0, 1);  // not UTF-8: the byte itself
  if (!typed.empty()) s.field_value[0] = typed[0];
}

void put_message_value() {
  DialogFields& d = dialog();
  lib::fdputvalue(d.message_form.data(), d.value_buffer.data());
  lib::fdshowfield(d.message_form.data());
}

}  // namespace

void build_message_form() { dialog().message_form = message_form_bytes(); }

Text<forms::kFormBytes> message_form_bytes() {
  Text<forms::kFormBytes> f;
  auto byte = [&f](std::size_t pos, int value) {
    f[pos - 1] = static_cast<char>(value);
  };
  byte(1, 1);
  byte(2, 80);
  byte(3, 0);
  byte(4, 120);
  byte(13, 70);
  byte(14, 120);
  auto field = [&](std::size_t pos, int column, std::string_view name,
                   int width) {
    f[pos - 1] = '1';
    byte(pos + 1, 1);
    byte(pos + 2, column);
    byte(pos + 3, 5);
    f.put(pos + 3, 6, name);
    byte(pos + 10, width);
  };
  field(15, 1, "tmline", 80);
  field(106, 1, "tmsend", 60);
  field(177, 61, "tmdata", 20);
  return f;
}

void show_message_text(std::string_view text) {
  dialog().value_buffer = text;
  show_message();
}

void show_message() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  d.accepted_zone = "00";
  d.zone_position = kMessagePosition;
  if (!walk_message_form_to("tmline")) {
    console_message();
    return;
  }
  Text<1> kept_colour;
  lib::fdgetcolor(kept_colour.data());
  Text<1> message_colour{"L"};
  lib::fdsetcolor(message_colour.data());
  put_message_value();
  // A message always waits for the user, also while the list polls.
  Text<4> wait{"0000"};
  do {
    lib::fdgetkey(wait.data(), s.field_value.data(), d.key_code.data(),
                  d.key_number.data(), d.pointer_position.data());
  } while (s.forms_status == forms::kRightPress);
  d.value_buffer.fill(' ');
  lib::fdsetcolor(kept_colour.data());
  put_message_value();
}

std::string forms_error_text() {
  SharedFields& s = shared();
  std::string text = "FORMDLG ERROR: ";
  text += s.forms_status.view();
  text += '/';
  text += s.field_name.view();
  return text;
}

void forms_error_message() { show_message_text(forms_error_text()); }

void ask_on_message_line() {
  SharedFields& s = shared();
  DialogFields& d = dialog();
  for (;;) {
    d.accepted_zone = "00";
    d.zone_position = kMessagePosition;
    if (!walk_message_form_to("tmsend")) forms_error_message();
    d.value_buffer = s.field_value;
    if (d.colour_flag == 1) lib::fdsetcolor(d.field_colour.data());
    put_message_value();
    d.answer_text.fill(' ');
    d.name_buffer = "tmdata";
    d.cursor_place = "00";
    d.zone_position = kMessagePosition;
    lib::fduserentry(d.wait_mode.data(), d.zone_position.data(),
                     d.message_form.data(), d.name_buffer.data(),
                     d.key_number.data(), d.pointer_position.data(),
                     d.cursor_place.data(), d.field_type.data());
    s.action_code = d.key_number.sub(1, 2);
    s.event_kind = kEventKey;
    s.edit_key = kEditNone;
    classify_entry_end();
    if (s.action_code == kNoAction) s.edit_key = kEditEnter;
    if (s.action_code == kF1 && help_library_set()) {
      call_help(false);
      // The help program walked forms of its own: find "tmsend" again.
      if (s.forms_status != kNotDone) continue;
    }
    break;
  }
  // Read the answer and empty both fields again.
  d.value_buffer.fill(' ');
  d.zone_position = kMessagePosition;
  lib::fdfindstart();
  while (!forms_failed(s.forms_status)) {
    lib::fdfindnext(d.zone_position.data(), d.message_form.data(),
                    d.name_buffer.data(), d.field_type.data());
    if (forms_failed(s.forms_status)) break;
    if (name_is("tmdata")) {
      lib::fdgetvalue(d.message_form.data(), d.value_buffer.data());
      d.answer_text = d.value_buffer.sub(0, 20);
      d.value_buffer.fill(' ');
      put_message_value();
    } else if (name_is("tmsend")) {
      d.value_buffer.fill(' ');
      put_message_value();
    }
  }
}

void show_startup_message() {
  DialogFields& d = dialog();
  d.accepted_zone = "00";
  d.zone_position = kMessagePosition;
  d.value_buffer = shared().field_value;
  walk_message_form_to("tmline");
  if (d.colour_flag == 1) lib::fdsetcolor(d.field_colour.data());
  put_message_value();
}

}  // namespace blz::dialog
