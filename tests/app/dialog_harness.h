// A test's run of the program on the scripted forms library: a fresh
// folder with its own "blz.idd", the mask library of the build, the
// scripted twin in place of formdlg.so, and snapshots of the screen at
// every wait for the user.
#ifndef BLZ_TESTS_APP_DIALOG_HARNESS_H_
#define BLZ_TESTS_APP_DIALOG_HARNESS_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "dialog/clock.h"
#include "directory/bankfile/bank_file.h"
#include "directory/list_fields.h"
#include "forms/forms_access.h"
#include "platform/formslib/scripted_forms.h"
#include "platform/isam/indexed_file.h"
#include "shared/cp437.h"
#include "shared/working_fields.h"

namespace blz::testing {

// The scripted twin, keeping the screen as it was at every wait.
class WatchedForms : public formslib::ScriptedForms {
 public:
  std::vector<std::string> screens;
  // Run once when the wait with this number (from 0) begins: what another
  // user does while this one thinks.
  int act_at_wait = -1;
  std::function<void()> act;
  // Run at the beginning of every wait: what a test looks at meanwhile.
  std::function<void()> at_each_wait;

  int fdgetkey(char* status, char* wait_mode, char* text, char* key_code,
               char* key_number, char* pointer_position) override {
    if (wait_mode[3] != '1') waiting();
    return ScriptedForms::fdgetkey(status, wait_mode, text, key_code,
                                   key_number, pointer_position);
  }
  int fduserentry(char* status, char* wait_mode, char* position, char* form,
                  char* name, char* key_number, char* pointer_position,
                  char* cursor_place, char* type) override {
    waiting();
    return ScriptedForms::fduserentry(status, wait_mode, position, form, name,
                                      key_number, pointer_position,
                                      cursor_place, type);
  }
  // Each screen the program asked to be shown (fdshowscreen), when
  // record_shows is set.
  bool record_shows = false;
  std::vector<std::string> shows;
  int fdshowscreen(char* status) override {
    if (record_shows) shows.push_back(screen_text());
    return ScriptedForms::fdshowscreen(status);
  }

  void waiting() {
    if (at_each_wait) at_each_wait();
    if (static_cast<int>(screens.size()) == act_at_wait && act) act();
    screens.push_back(screen_text());
  }
  // True when some wait showed `text` (UTF-8) somewhere on the screen.
  bool showed(const std::string& text) const {
    for (const auto& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

// What one call of the program handed back.
struct CallResult {
  std::string code, name;  // UTF-8, trailing spaces cut
  char role;               // '?' when untouched
  std::int16_t result;
  bool chose() const { return role != '?'; }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::reset_program_fields();
    old_dir_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/blzdialogXXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
    setenv("BLZ_MASK_LIBRARY", BLZ_TEST_MASK_LIBRARY, 1);
    forms_ = std::make_unique<WatchedForms>();
    forms::use_forms(forms_.get());
    // The system clock: the dialog's pauses wait on it in real time.
  }
  void TearDown() override {
    directory::close_bank_file_quietly();
    forms::use_forms(nullptr);
    dialog::set_clock(nullptr);
    app::reset_program_fields();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  WatchedForms& forms() { return *forms_; }

  // Adds banks directly to "blz.idd" (as another program would), numbered
  // from 1 in the order given; the keys are folded by the write. Each bank:
  // sort code, then key text, short text, long text and extra text (the
  // BIC) as far as given.
  void add_banks(const std::vector<std::vector<std::string>>& banks) {
    directory::open_bank_file();
    ASSERT_TRUE(directory::bank_file_open());
    directory::begin_bank_file_change_group();  // one commit for all
    for (const auto& b : banks) {
      directory::next_record_number();
      Text<8> number = directory::bank_record().record_number;
      directory::BankRecord& r = directory::bank_record();
      r = directory::BankRecord{};
      r.record_number = number;
      r.sort_code = b.at(0);
      if (b.size() > 1) r.key_text = to_cp437(b[1]);
      if (b.size() > 2) r.short_text = to_cp437(b[2]);
      if (b.size() > 3) r.long_text = to_cp437(b[3]);
      if (b.size() > 4) r.extra_text = to_cp437(b[4]);
      directory::write_bank_record();
      ASSERT_EQ(directory::bank_file_status().str(), "00") << b.at(0);
    }
    directory::end_bank_file_change_group();
    ASSERT_EQ(directory::bank_file_status().str(), "00");
    directory::close_bank_file();
  }
  // n banks with sort codes 10000001, 10000002, ... (key text "BANK<i>").
  void add_numbered_banks(int n) {
    std::vector<std::vector<std::string>> banks;
    for (int i = 1; i <= n; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "%08d", 10000000 + i);
      banks.push_back(
          {code, "BANK" + std::to_string(i), "Bank " + std::to_string(i)});
    }
    add_banks(banks);
  }

  // One call of the program with `variant`; the out fields preset to '?'.
  CallResult call(char variant = '1') {
    Text<8> code;
    Text<27> name;
    code.fill('?');
    name.fill('?');
    char role = '?';
    char v = variant;
    std::int16_t rc = app::main_entry(code.data(), name.data(), &role, &v);
    return {cp437_to_utf8(code.trimmed()), cp437_to_utf8(name.trimmed()), role,
            rc};
  }

  // The sort codes on the list lines 1-10 (blank lines as "").
  static std::vector<std::string> page_codes() {
    std::vector<std::string> codes;
    auto& l = directory::list();
    for (int n = 1; n <= directory::kPageLines; ++n) {
      if (n > l.line_count.value()) {
        codes.push_back("");
      } else {
        codes.push_back(std::string(l.line_key(n).sub(0, 8)));
      }
    }
    return codes;
  }
  static std::string code_of(int i) {
    char code[16];
    std::snprintf(code, sizeof code, "%08d", 10000000 + i);
    return code;
  }
  // The sort code on the highlighted line.
  static std::string highlighted_code() {
    auto& l = directory::list();
    if (l.current_line.value() == 0) return "";
    return std::string(l.line_key(l.current_line.value()).sub(0, 8));
  }

  static std::string to_cp437(const std::string& utf8) {
    std::string out;
    utf8_to_cp437(utf8, out);
    return out;
  }

  std::string dir_;

 private:
  std::filesystem::path old_dir_;
  std::unique_ptr<WatchedForms> forms_;
};

}  // namespace blz::testing

#endif  // BLZ_TESTS_APP_DIALOG_HARNESS_H_
