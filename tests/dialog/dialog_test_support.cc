/*
 * Puts a recording wrapper and a ticking clock between the dialog layer and the scripted forms
 * library, and supplies masks to work on. SetUp resets the shared fields and hooks both in; a test
 * then calls start_twin, next put_mask to fill and show a zone, and value_of to read a field back.
 * The last two pass their arguments through the shared and dialog fields, so they overwrite what a
 * test had put there.
 */
#include "dialog_test_support.h"

#include <unistd.h>

#include <cstring>

#include "dialog/dialog_fields.h"
#include "masks/mask_library.h"
#include "masks/mask_library_file.h"
#include "shared/cp437.h"

namespace blz::testing_support {

std::vector<std::string> RecordingForms::messages() const {
  std::vector<std::string> shown;
  for (const std::string& v : message_puts) {
    std::string_view t = trim_right(v);
    if (!t.empty()) shown.push_back(cp437_to_utf8(t));
  }
  return shown;
}

int RecordingForms::fdputvalue(char* s, char* f, char* v) {
  // The message form is recognised by the address of its buffer, and the value is taken as 80
  // bytes without a terminator.
  if (f == dialog::dialog().message_form.data())
    message_puts.emplace_back(v, 80);
  return CallLog::fdputvalue(s, f, v);
}

std::string mask_record(std::string_view name, std::string_view form) {
  std::string r(name.substr(0, 12));
  // Cut or padded to 12 bytes, "blz-wahl1" getting three spaces, so that the form data begin at
  // byte 12.
  r.resize(12, ' ');
  return r + std::string(form);
}

void write_mask_library(const std::string& path,
                        const std::vector<std::string>& records) {
  isam::IndexedFile file(path, masks::mask_library_description());
  ASSERT_EQ(file.open(isam::OpenMode::kOutput).view(), "00");
  for (const std::string& r : records)
    ASSERT_EQ(file.write(r.data(), r.size()).view(), "00");
  file.close();
}

std::string make_temp_folder() {
  std::string templ = ::testing::TempDir() + "blzdlgXXXXXX";
  char* made = mkdtemp(templ.data());
  return made != nullptr ? std::string(made) : std::string();
}

void DialogTest::SetUp() {
  reset_shared_fields();
  dialog::reset_dialog_fields();
  masks::reset_mask_fields();
  forms::use_forms(&rec);
  dialog::set_clock(&ticking);
  rec.screen_line25 = [this] { return forms.line(25); };
  rec.screen_text = [this] { return forms.screen_text(); };
}

void DialogTest::TearDown() {
  masks::close_mask_library();
  forms::use_forms(nullptr);
  dialog::set_clock(nullptr);
  unsetenv("BLZ_MASK_LIBRARY");
}

void DialogTest::start_twin() {
  Text<2> status{"00"};
  Text<4> mode{"1111"};
  forms.formdlg(status.data(), mode.data());
  masks::define_keys();
  shared().action_code = "00";
  // Counts in a test start from zero; keys_set and the other records are not cleared here.
  rec.calls.clear();
}

void DialogTest::put_mask(int zone, const std::string& form,
                          std::string_view position, std::string_view name) {
  shared().current_zone.set(zone);
  dialog::dialog().zone_form = form;
  dialog::store_zone_form();
  dialog::ZoneEntry* e = dialog::current_zone_entry();
  e->mask_name = name;
  e->position = position;
  dialog::show_zone();
}

std::string DialogTest::value_of(std::string_view name) {
  shared().field_name = name;
  dialog::get_field_value();
  return std::string(shared().field_value.trimmed());
}

}  // namespace blz::testing_support
