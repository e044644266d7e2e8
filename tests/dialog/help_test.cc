// The help call with and without the help program.
#include "dialog/help.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/keys.h"
#include "dialog_test_support.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

using testing_support::DialogTest;
using testing_support::FormBuilder;

// The mask carries a real name here, because the help call passes the mask name on and the tests
// look for it on the help screen.
class HelpTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    start_twin();
    put_mask(1, FormBuilder(2, 20).text_field(1, 1, "F010", 10).bytes(), "0301",
             "blz-wahl1");
  }
  void TearDown() override {
    unsetenv("BLZ_PROGRAM_PATH");
    DialogTest::TearDown();
  }
  bool shown_while_waiting(std::string_view text) const {
    // Searches the screens recorded at the start of each fdgetkey, since the help text is gone
    // from the screen by the time the call under test returns.
    for (const std::string& s : rec.key_wait_screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HelpTest, BlockStartsWithTheHelpLibraryNames) {
  EXPECT_TRUE(help_library_set());
  EXPECT_EQ(help_block().sub(0, 64), Text<64>("ueberhlp.frm").view());
  EXPECT_EQ(help_block().sub(64, 72), Text<72>("ueberref.idd").view());
}

TEST_F(HelpTest, F1InAKeyWaitRunsTheHelpProgramAndWaitsAgain) {
  setenv("BLZ_PROGRAM_PATH", BLZ_TEST_PROGRAM_DIR, 1);
  setenv("BLZ_HELP_LIBRARY", "/nonexistent/ueberhlp.frm", 1);
  // F1 opens the help, Enter leaves it, and F3 answers the key wait that goes on afterwards. One
  // read_key uses up all three and returns the action of F3, "10".
  forms.key("F1").key("Enter").key("F3");
  read_key();
  unsetenv("BLZ_HELP_LIBRARY");
  EXPECT_EQ(shared().action_code.view(), "10");
  EXPECT_TRUE(shown_while_waiting("Maske: blz-wahl1"));
  EXPECT_TRUE(shown_while_waiting("Feld:  -"));
  // The mask name follows the two library names (64 + 72 = 136) and fills 12 bytes; the field name
  // comes next, at 148.
  EXPECT_EQ(help_block().sub(136, 12), "blz-wahl1   ");
  EXPECT_TRUE(rec.messages().empty());
  // The help program put the screen back and was released again.
  EXPECT_EQ(forms.line(25), std::string(80, ' '));
  EXPECT_FALSE(runtime::program_in_process("formghlp.dle"));
}

TEST_F(HelpTest, F1InAnEntryNamesTheField) {
  setenv("BLZ_PROGRAM_PATH", BLZ_TEST_PROGRAM_DIR, 1);
  shared().field_name = "F010";
  // The first Enter belongs to the help. The "x" and the second Enter reach the resumed entry,
  // which must still accept typing and end normally.
  forms.key("F1").key("Enter").type("x").key("Enter");
  enter_mask();
  EXPECT_TRUE(shown_while_waiting("Feld:  F010"));
  EXPECT_EQ(help_block().sub(148, 22), Text<22>("F010").view());
  EXPECT_EQ(shared().edit_key.view(), "200");
  EXPECT_EQ(shared().field_value.trimmed(), "x");
}

TEST_F(HelpTest, WithoutTheHelpProgramF1ComesBack) {
  // An empty folder as program path makes the search for the help program fail. The F1 then comes
  // back to the caller as "08" with status "99", after one message.
  const std::string empty = testing_support::make_temp_folder();
  setenv("BLZ_PROGRAM_PATH", empty.c_str(), 1);
  forms.key("F1").key("Enter");
  read_key();
  EXPECT_EQ(shared().action_code.view(), "08");
  EXPECT_EQ(shared().forms_status.view(), "99");
  EXPECT_EQ(rec.messages(),
            std::vector<std::string>{"Programm FORMGHLP nicht gefunden."});
}

}  // namespace
}  // namespace blz::dialog
