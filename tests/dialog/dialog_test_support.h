// Shared pieces of the dialog-layer tests: a recording wrapper around the
// scripted forms library, a form builder, a mask-library writer and a
// fixture that starts the twin with the 69 keys defined.
#ifndef BLZ_TESTS_DIALOG_DIALOG_TEST_SUPPORT_H_
#define BLZ_TESTS_DIALOG_DIALOG_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/clock.h"
#include "dialog/dialog_fields.h"
#include "dialog/zones.h"
#include "forms/forms_access.h"
#include "platform/formslib/forms_library.h"
#include "forms/forms_wrapper.h"
#include "masks/forms_startup.h"
#include "masks/mask_fields.h"
#include "platform/formslib/scripted_forms.h"
#include "shared/working_fields.h"
#include "tests/platform/formslib/form_builder.h"

namespace blz::testing_support {

// Forwards every call to `inner` and keeps the names of the calls in order.
class CallLog : public forms::FormsWrapper {
 public:
  using FormsWrapper::FormsWrapper;

  std::vector<std::string> calls;  // entry names in call order

  int count(std::string_view name) const {
    int n = 0;
    for (const auto& c : calls) n += c == name;
    return n;
  }

#define BLZ_LOG_CALL(name, params, args)                 \
  int name(BLZ_FORMS_PARAMETERS params) override {       \
    calls.push_back(#name);                              \
    return FormsWrapper::name(BLZ_FORMS_ARGUMENTS args); \
  }
  BLZ_FORMS_OPERATIONS(BLZ_LOG_CALL)
#undef BLZ_LOG_CALL

  void fdexp() override {
    calls.push_back("fdexp");
    FormsWrapper::fdexp();
  }
};

// The call log, and what the dialog layer asked for in some of the calls.
class RecordingForms : public CallLog {
 public:
  using CallLog::CallLog;

  std::vector<std::string> modes;         // formdlg modes
  std::vector<std::string> keys_set;      // "code flag number"
  std::vector<std::string> message_puts;  // values put into the message form
  std::vector<std::string> entry_lines;   // row 25 when an entry starts
  std::vector<std::string> key_wait_screens;  // the screen at each fdgetkey
  std::function<std::string()> screen_line25;
  std::function<std::string()> screen_text;

  // Texts shown in "tmline"/"tmsend" (trailing spaces cut, blanks left out).
  std::vector<std::string> messages() const;

  int formdlg(char* s, char* m) override {
    modes.emplace_back(m, 4);
    return CallLog::formdlg(s, m);
  }
  int fdputvalue(char* s, char* f, char* v) override;
  int fduserentry(char* s, char* w, char* p, char* f, char* n, char* k,
                  char* pp, char* c, char* t) override {
    if (screen_line25) entry_lines.push_back(screen_line25());
    return CallLog::fduserentry(s, w, p, f, n, k, pp, c, t);
  }
  int fdgetkey(char* s, char* w, char* t, char* c, char* k, char* p) override {
    if (screen_text) key_wait_screens.push_back(screen_text());
    return CallLog::fdgetkey(s, w, t, c, k, p);
  }
  int fdsetkey(char* s, char* c, char* e, char* k) override {
    keys_set.push_back(std::string(c, 3) + " " + e[0] + " " +
                       std::string(k, 3));
    return CallLog::fdsetkey(s, c, e, k);
  }
};

// A form in the layout of platform/formslib/form_format.h.
// Test forms in the layout of platform/formslib/form_format.h, built with the forms
// library tests' builder.
class FormBuilder {
 public:
  FormBuilder(int rows, int columns) : form_(rows, columns) {}
  FormBuilder& text_field(int row, int column, std::string_view name, int width,
                          std::string_view value = "") {
    form_.field(forms::kTextField, row, column, name, value, width);
    return *this;
  }
  FormBuilder& button(int row, int column, std::string_view name, int width,
                      std::string_view value = "") {
    form_.field(forms::kButton, row, column, name, value, width);
    return *this;
  }
  FormBuilder& check_box(int row, int column, std::string_view name,
                         std::string_view value) {
    form_.field(forms::kCheckBox, row, column, name, value, 1);
    return *this;
  }
  FormBuilder& label(int row, int column, std::string_view text) {
    form_.label(row, column, text);
    return *this;
  }
  // Like the mask compiler's forms, the form closes with an element whose
  // last byte is not a space (here a colour element), so that no field
  // value lies in the trailing spaces the zone pool cuts off.
  std::string bytes() const { return form_.bytes() + "CM "; }

 private:
  formslib::testing::FormBuilder form_;
};

// Writes a mask library (records as given, each name + data) to `path`.
void write_mask_library(const std::string& path,
                        const std::vector<std::string>& records);
// A 12-byte name + form data record.
std::string mask_record(std::string_view name, std::string_view form);

// A fresh empty folder under the test temp folder.
std::string make_temp_folder();

// Reads the scripted clock, and moves it on by one hundredth at every
// read so that loops that only read it end; naps move it on as well.
class TickingClock : public dialog::Clock {
 public:
  explicit TickingClock(formslib::ScriptClock& c) : c_(c) {}
  std::int64_t clock_time() override {
    std::int64_t now = c_.clock_time();
    c_.advance(1);
    return now;
  }
  void nap(std::chrono::microseconds duration) override { c_.nap(duration); }

 private:
  formslib::ScriptClock& c_;
};

// Fresh working fields, the twin in use and started, the keys defined.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the twin as a caller would (formdlg) and defines the keys.
  void start_twin();
  // Puts `form` into `zone` at `position` with `name` and shows it.
  void put_mask(int zone, const std::string& form, std::string_view position,
                std::string_view name = "test-mask");
  // field_name := name, the value of that field of the current zone.
  std::string value_of(std::string_view name);

  formslib::ScriptedForms forms;
  RecordingForms rec{forms};
  TickingClock ticking{forms.clock()};
};

}  // namespace blz::testing_support

#endif  // BLZ_TESTS_DIALOG_DIALOG_TEST_SUPPORT_H_
