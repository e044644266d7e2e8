// Starting and ending the forms library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "dialog/dialog_fields.h"
#include "dialog/zones.h"
#include "dialog_test_support.h"
#include "forms/forms_access.h"
#include "masks/forms_startup.h"
#include "masks/mask_fields.h"
#include "masks/mask_library.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::masks {
namespace {

using testing_support::DialogTest;
using testing_support::FormBuilder;
using testing_support::mask_record;

// Leaves the library closed and the forms library unstarted, since start_forms is to do both. The
// twin gets an empty environment, so display settings of the machine running the tests cannot
// change the modes expected here.
class StartupTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    folder_ = testing_support::make_temp_folder();
    testing_support::write_mask_library(
        folder_ + "/ueber.frm",
        {mask_record("blz-frage", FormBuilder(1, 5).label(1, 1, "F").bytes())});
    setenv("BLZ_MASK_LIBRARY", (folder_ + "/ueber.frm").c_str(), 1);
    forms.set_environment({});
  }
  // Ends what a test may have left started, before the base class takes its support down. A test
  // that already called end_forms loses nothing, as a second call does nothing.
  void TearDown() override {
    end_forms();
    DialogTest::TearDown();
  }
  std::string folder_;
};

// Key numbers in the order the keys are defined.
std::vector<int> expected_key_numbers() {
  // Actions 4 and 5 appear twice because two keys share each. The list holds 9 + 38 + 10 + 12 = 69
  // entries, and a key number is its action plus 255, so action 1 becomes 256 and action 57
  // becomes 312.
  std::vector<int> actions = {1, 2, 3, 4, 4, 5, 5, 6, 7};
  for (int a = 8; a <= 45; ++a) actions.push_back(a);
  for (int a = 58; a <= 67; ++a) actions.push_back(a);
  for (int a = 46; a <= 57; ++a) actions.push_back(a);
  for (int& a : actions) a += 255;
  return actions;
}

TEST_F(StartupTest, OwnStartDefinesTheKeysAndOpensTheLibrary) {
  start_forms();
  EXPECT_FALSE(start_failed());
  EXPECT_EQ(forms_started_here().view(), "J");
  // A start calls formdlg twice, first with a leading 0 and then with the real display mode.
  EXPECT_EQ(rec.modes, (std::vector<std::string>{"0111", "1111"}));
  ASSERT_EQ(rec.keys_set.size(), 69u);
  std::vector<int> numbers;
  // An entry reads code, flag, number, as in "027 n 256", so the number starts at offset 6.
  for (const std::string& k : rec.keys_set)
    numbers.push_back(std::stoi(k.substr(6, 3)));
  EXPECT_EQ(numbers, expected_key_numbers());
  EXPECT_EQ(rec.keys_set[0], "027 n 256");
  EXPECT_EQ(rec.keys_set[4], "132 j 259");
  EXPECT_EQ(rec.keys_set[6], "118 j 260");
  EXPECT_EQ(rec.keys_set[7], "009 n 261");
  EXPECT_EQ(rec.keys_set[18], "068 j 272");  // F10
  EXPECT_EQ(rec.keys_set[21], "030 j 275");  // Alt+A
  EXPECT_EQ(rec.keys_set[46], "044 j 300");  // Alt+Z
  EXPECT_EQ(rec.keys_set[47], "120 j 313");  // Alt+1
  EXPECT_EQ(rec.keys_set[56], "129 j 322");  // Alt+0
  EXPECT_EQ(rec.keys_set[57], "104 j 301");  // Alt+F1
  EXPECT_EQ(rec.keys_set[68], "140 j 312");  // Alt+F12
  EXPECT_EQ(forms.defined_number(27, false), 256);
  // The action of the key defined last, Alt+F12: 312 - 255 = 57.
  EXPECT_EQ(shared().action_code.view(), "57");
  EXPECT_EQ(shared().current_zone.view(), "01");
  EXPECT_EQ(library_status().view(), "00");
  EXPECT_NE(runtime::installed_exit_routine(), nullptr);

  end_forms();
  EXPECT_EQ(rec.count("fdend"), 1);
  EXPECT_FALSE(forms.started());
  EXPECT_EQ(forms_started_here().view(), " ");
  EXPECT_EQ(runtime::installed_exit_routine(), nullptr);
  end_forms();  // nothing more to end
  EXPECT_EQ(rec.count("fdend"), 1);
}

// The mode field outlives end_forms. FDGRAPH=false turns its last digit to 0, and the second
// start, with no setting to change it, still uses 0 there: "0110", then "1110".
TEST_F(StartupTest, SecondCallKeepsTheModeOfTheFirst) {
  forms.set_environment({"FDGRAPH=false"});
  start_forms();
  end_forms();
  forms.set_environment({});
  start_forms();
  EXPECT_EQ(rec.modes,
            (std::vector<std::string>{"0111", "1110", "0110", "1110"}));
}

TEST_F(StartupTest, BorrowedLibraryIsNeitherStartedNorEnded) {
  start_twin();  // the caller started it
  put_mask(3, FormBuilder(1, 5).label(1, 1, "x").bytes(), "0101");
  // Drops the calls made by the setup, so the counts below cover start_forms alone.
  rec.calls.clear();
  start_forms();
  EXPECT_EQ(rec.count("formdlg"), 0);
  EXPECT_EQ(rec.count("fdsetkey"), 0);
  EXPECT_EQ(forms_started_here().view(), " ");
  EXPECT_EQ(shared().current_zone.view(), "01");
  // Even on a borrowed library the zone table is emptied: the mask put into zone 3, index 2, is
  // gone.
  EXPECT_EQ(dialog::dialog().zone_table[2].start, 0);
  EXPECT_TRUE(dialog::dialog().zone_table[2].mask_name.is_spaces());
  end_forms();
  EXPECT_EQ(rec.count("fdend"), 0);
  EXPECT_TRUE(forms.started());
}

TEST_F(StartupTest, MissingMaskLibraryEndsTheStart) {
  setenv("BLZ_MASK_LIBRARY", "/nonexistent/ueber.frm", 1);
  forms.key("Enter");
  start_forms();
  EXPECT_TRUE(start_failed());
  EXPECT_EQ(rec.messages(),
            std::vector<std::string>{"Maskenbibliothek nicht gefunden!"});
  // The one queued key answers the message. The start is then undone with fdend, so the caller has
  // nothing left to end.
  EXPECT_EQ(rec.count("fdgetkey"), 1);
  EXPECT_EQ(forms.pending(), 0u);
  EXPECT_EQ(rec.count("fdend"), 1);
  EXPECT_FALSE(forms.started());
  EXPECT_EQ(forms_started_here().view(), " ");
}

struct EnvCase {
  std::vector<std::string> entries;
  const char* mode;
};

// FDDISP sets the first digit and FDGRAPH the last; a later valid entry wins. Names must be in
// capitals, while values such as "compatible" also match in small letters. A second "=" ends the
// value, closing spaces do not count, and an overlong or empty value leaves the digit as it was.
TEST_F(StartupTest, DisplaySettingsFromTheEnvironment) {
  start_twin();
  const EnvCase cases[] = {
      {{}, "1111"},
      {{"FDDISP=BIOS"}, "0111"},
      {{"FDDISP=compatible"}, "1111"},
      {{"FDDISP=BIOS", "FDDISP=compatible"}, "1111"},
      {{"FDDISP=CompNoGraph"}, "2111"},
      {{"fddisp=BIOS"}, "1111"},
      {{"FDDISP=BIOS=X"}, "0111"},
      {{"FDDISP=BIOS", "FDDISP=COMPATIBLEABCDEFGHIJK"}, "0111"},
      {{"FDDISP=BIOS", "FDDISP=COMPATIBLE   "}, "1111"},
      {{"FDGRAPH=FALSE"}, "1110"},
      {{"FDGRAPH=FALSE", "FDGRAPH=true"}, "1111"},
      {{"PATH=/usr/bin", "FDDISP", "=BIOS", "FDDISP=", "HOME=x"}, "1111"},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.mode);
    forms.set_environment(c.entries);
    // Reset for each case, because an entry that sets nothing would otherwise show the digits of
    // the case before.
    forms_mode() = "1111";
    read_display_settings();
    EXPECT_EQ(forms_mode().view(), c.mode);
  }
}

// EXPECT_EXIT matches its text against stderr, so the console line has to go there. The length is
// passed along because a string_view need not end in a zero byte.
void console_to_stderr(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

TEST(StartupDeathTest, FormsLibraryThatCannotBeLoadedEndsTheRun) {
  // This style runs the statement in a newly started process, so threads or state of earlier tests
  // do not reach it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With no twin in use and an empty program folder, FORMDLG cannot be found, and the run must end
  // with the return code set before, 7. Status 99 would mean that start_forms returned.
  EXPECT_EXIT(
      {
        forms::use_forms(nullptr);
        const std::string empty = testing_support::make_temp_folder();
        setenv("BLZ_PROGRAM_PATH", empty.c_str(), 1);
        runtime::set_console(console_to_stderr, nullptr);
        shared().return_code = 7;
        start_forms();
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(7), "FORMDLG nicht ladbar!");
}

}  // namespace
}  // namespace blz::masks
