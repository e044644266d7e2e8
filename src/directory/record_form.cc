// The record form edits one field per entry; the keys that end an entry
// decide which field comes next or whether the form is accepted.
#include "directory/record_form.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file.h"
#include "masks/mask_library.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

constexpr int kFormFields = 6;

// The place that form field n (1-6) edits: its bytes and width.
struct FieldPlace {
  char* bytes;
  std::size_t width;
};

FieldPlace field_place(std::int64_t n) {
  BankRecord& r = bank_record();
  switch (n) {
    case 1: return {edited_key().data(), 8};
    case 2: return {r.short_text.data(), r.short_text.size()};
    case 3: return {r.long_text.data(), r.long_text.size()};
    case 4: return {r.extra_text.data(), r.extra_text.size()};
    case 5: return {r.short_code.data(), r.short_code.size()};
    default: return {edited_key().data() + 8, 29};
  }
}

// True when the entry's key accepts the form (Tab, Alt+X, Alt+F4).
bool accepts(const Digits<2>& action) {
  return action == dialog::kTab || action == dialog::kAltX ||
         action == dialog::kAltF4;
}

}  // namespace

Text<37>& edited_key() {
  static Text<37> key;
  return key;
}

void beep() {
  int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  [[maybe_unused]] ssize_t n = write(tty, "\a", 1);
  close(tty);
}

// Above the complexity limit on purpose: the form's loop: one branch per key
// the form answers.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void edit_record_form() {
  SharedFields& s = shared();
  BankRecord& r = bank_record();
  masks::show_mask_in_next_zone(s.show_mask_name.view(), "0503");
  edited_key() = r.search_key();
  for (int n = 1; n <= kFormFields; ++n) {
    FieldPlace place = field_place(n);
    s.set_field_number(n);
    s.field_value = std::string_view(place.bytes, place.width);
    dialog::put_field_value();
  }
  s.set_field_number(1);
  for (;;) {
    dialog::lib::fdclearkey();
    dialog::enter_mask();
    const std::int64_t n = s.field_number().value();
    FieldPlace place = field_place(n);
    assign_text(place.bytes, place.width, s.field_value.sub(0, place.width));

    const Digits<2>& action = s.action_code;
    // F2 keeps the cursor as an unknown key does, on a branch of its own.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    if (action == dialog::kF2) {
      // F2 has no note form here: the cursor simply stays.
      dialog::keep_cursor_place();
    } else if (action == dialog::kFieldClicked) {
      // A click on a field of the form continues there; clicks elsewhere
      // leave the cursor where it was.
      const Text<30>& field = dialog::dialog().pointer_field;
      if (all_digits(field.data() + 1, 2)) {
        std::int64_t clicked = digits_value(field.data() + 1, 2);
        if (clicked >= 1 && clicked <= kFormFields) s.set_field_number(clicked);
      }
      dialog::keep_cursor_place();
    } else if (accepts(action)) {
      r.set_search_key(edited_key().view());
      if (is_spaces(r.search_key().data(), 37) || r.record_number.is_spaces()) {
        beep();
        key_missing_notice();
        continue;
      }
      break;
    } else if (action == dialog::kEsc) {
      break;
    } else if (action == dialog::kUp) {
      s.set_field_number(n == 1 ? kFormFields : n - 1);
    } else if (action == dialog::kDown || s.edit_key == dialog::kEditEnter) {
      s.set_field_number(n == kFormFields ? 1 : n + 1);
    } else if (action == dialog::kPageUp) {
      s.set_field_number(1);
    } else if (action == dialog::kPageDown) {
      s.set_field_number(kFormFields);
    } else {
      dialog::keep_cursor_place();
    }
  }
  dialog::lib::fdhidescreen();
  dialog::lib::fdputscreen(s.saved_screen.data());
  masks::release_mask_of_sub_dialog();
}

void key_missing_notice() {
  SharedFields& s = shared();
  masks::show_mask_in_next_zone("auftrag-bez", "0622");
  do {
    dialog::lib::fdclearkey();
    dialog::read_key();
  } while (!(s.action_code == dialog::kEsc || s.action_code == dialog::kTab ||
             s.edit_key == dialog::kEditEnter));
  masks::release_mask_of_sub_dialog();
  s.set_field_number(1);
  s.action_code = dialog::kGoOn;
}

void confirm_delete() {
  SharedFields& s = shared();
  masks::show_mask_in_next_zone("satz-loesch?", "0920");
  // Which bank: the list's highlight is gone while the question is open.
  // Its place tells two offices of one bank apart.
  const BankRecord& r = bank_record();
  std::string bank(r.sort_code.view());
  bank += "  ";
  bank += r.short_text.view();
  s.field_name = "F010";
  s.field_value = bank;
  dialog::put_field_value();
  s.field_name = "F020";
  s.field_value = r.key_text.view();
  dialog::put_field_value();
  do {
    dialog::lib::fdclearkey();
    dialog::read_key();
  } while (
      !(s.edit_key == dialog::kEditEnter || s.action_code == dialog::kEsc));
  masks::release_mask_of_sub_dialog();
}

}  // namespace blz::directory
