// The message line: messages, prompts, the console fall-back.
#include "dialog/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "dialog/dialog_fields.h"
#include "dialog_test_support.h"
#include "forms/forms_access.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

using testing_support::DialogTest;

TEST(MessageForm, HasItsBytes) {
  const Text<forms::kFormBytes> f = message_form_bytes();
  // The explicit length 4 is needed because the literal contains a zero byte, at which a plain
  // conversion would stop.
  const std::string expected =
      std::string("\x01\x50\x00\x78", 4) + std::string(8, ' ') + "\x46\x78" +
      "1\x01\x01\x05tmline\x50" + std::string(80, ' ') +
      "1\x01\x01\x05tmsend\x3c" + std::string(60, ' ') +
      "1\x01\x3d\x05tmdata\x14" + std::string(20, ' ');
  // 4 + 8 + 2 bytes come first, then three fields of 11 bytes plus their text: 91 + 71 + 31.
  // Together that is 14 + 193 = 207; the rest of the form must be spaces.
  ASSERT_EQ(expected.size(), 207u);
  EXPECT_EQ(f.sub(0, 207), expected);
  EXPECT_TRUE(is_spaces(f.data() + 207, forms::kFormBytes - 207));
}

TEST_F(DialogTest, MessageWaitsForAKeyThenLeavesTheLineAsItWas) {
  start_twin();
  shared().field_value = "Start";
  show_startup_message();
  // Taken after the startup message and before the one under test, so that the closing check
  // compares with the colour the line had in between.
  const unsigned char colour = forms.attribute_at(25, 1);
  // Set to a zone so that the "00" at the end shows that the message clears it.
  dialog().accepted_zone = "01";
  forms.right_click(3, 3).key("Enter");  // status "09" does not close it
  show_message_text(std::string(80, 'x'));
  // One wait is ended by the right click, the second by Enter. Both events must be used up, so
  // none is left for a later read.
  EXPECT_EQ(rec.count("fdgetkey"), 2);
  EXPECT_EQ(forms.pending(), 0u);
  ASSERT_EQ(rec.key_wait_screens.size(), 2u);
  EXPECT_NE(rec.key_wait_screens[0].find(std::string(80, 'x')),
            std::string::npos);
  EXPECT_EQ(forms.line(25), std::string(80, ' '));
  EXPECT_EQ(forms.attribute_at(25, 1), colour);
  EXPECT_EQ(dialog().accepted_zone.view(), "00");
}

TEST_F(DialogTest, MessageClosesOnAClick) {
  start_twin();
  forms.click(3, 3);
  show_message_text("Hinweis");
  EXPECT_EQ(rec.count("fdgetkey"), 1);
}

TEST_F(DialogTest, FormsErrorNamesStatusAndField) {
  start_twin();
  shared().forms_status = "91";
  shared().field_name = "F030";
  forms.key("Enter");
  forms_error_message();
  ASSERT_EQ(rec.message_puts.size(), 2u);
  // The text is 22 characters long and is padded with 58 spaces to the full 80 columns, which
  // overwrites whatever stood on the line.
  EXPECT_EQ(rec.message_puts[0],
            "FORMDLG ERROR: 91/F030" + std::string(58, ' '));
}

TEST_F(DialogTest, AskShowsSixtyCharactersAndReadsTheAnswer) {
  start_twin();
  std::string prompt;
  // 70 letters are ten more than the prompt part of the line can take, so the cut at 60 becomes
  // visible.
  for (int i = 0; i < 70; ++i) prompt += static_cast<char>('a' + i % 26);
  shared().field_value = prompt;
  forms.type("Ja bitte").key("Enter");
  ask_on_message_line();
  ASSERT_EQ(rec.entry_lines.size(), 1u);
  EXPECT_EQ(rec.entry_lines[0].substr(0, 60), prompt.substr(0, 60));
  // The last 20 columns belong to the answer and are still blank when the entry starts.
  EXPECT_EQ(rec.entry_lines[0].substr(60), std::string(20, ' '));
  EXPECT_EQ(dialog().answer_text.trimmed(), "Ja bitte");
  EXPECT_EQ(shared().action_code.view(), "00");
  EXPECT_EQ(shared().edit_key.view(), "200");
  EXPECT_EQ(forms.line(25), std::string(80, ' '));
}

TEST_F(DialogTest, AskAnswerFillsTheTwentyCharacters) {
  start_twin();
  shared().field_value = "Name?";
  // Twenty letters fill the answer exactly. Esc then ends the entry with action "01", and the
  // typed text is kept, so a caller has to look at the action code to notice the Esc.
  forms.type("abcdefghijklmnopqrst").key("Esc");
  ask_on_message_line();
  EXPECT_EQ(dialog().answer_text.view(), "abcdefghijklmnopqrst");
  EXPECT_EQ(shared().action_code.view(), "01");
}

// The console hooks are plain functions without state of their own, so the text passes through
// these two variables.
std::string console_out;
std::string console_answer;
void capture(std::string_view line) { console_out = std::string(line); }
std::string answer() { return console_answer; }

TEST_F(DialogTest, WithoutTheFormsLibraryMessagesGoToTheConsole) {
  forms::use_forms(nullptr);
  runtime::set_console(capture, answer);
  // The answer comes in as UTF-8 and is stored in the one-byte character set: the two bytes of the
  // umlaut become the single byte 0x81.
  console_answer = "\u00fc und mehr";
  shared().field_value = "abc";
  show_message_text("DIDAZE: Maske ung\x81ltig!");
  // The hooks are taken out before the checks, so a failing check cannot leave them set for a
  // later test.
  runtime::set_console(nullptr, nullptr);
  EXPECT_EQ(console_out, "DIDAZE: Maske ung\u00fcltig!" + std::string(57, ' '));
  // Just the first character of the answer replaces the first one of field_value; "bc" stays from
  // the old value. The literal is split because b and c would otherwise be read as further hex
  // digits of the escape.
  EXPECT_EQ(shared().field_value.trimmed(),
            "\x81"
            "bc");
}

}  // namespace
}  // namespace blz::dialog
