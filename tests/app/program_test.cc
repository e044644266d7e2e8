// One call of the program, as a caller sees it: the start with and without
// "blz.idd", the ways out of the list, the hand-over with the closing
// question, and a second call in the same run.
#include <filesystem>
#include <fstream>

#include "app/dialog_harness.h"
#include "blzwahl.h"
#include "directory/bankfile/bank_file.h"
#include "directory/list_fields.h"
#include "platform/formslib/engine.h"
#include "platform/runtime/runtime.h"

namespace blz::testing {
namespace {

using directory::list;

// Screen row of list line n (the list mask stands at row 3).
int list_row(int n) { return 5 + n; }

TEST_F(DialogTest, FirstCallWithNoFileCreatesItAndShowsAnEmptyList) {
  ASSERT_FALSE(std::filesystem::exists("blz.idd"));
  forms().key("Enter");  // nothing to choose: leaves like Esc
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.code, "????????");
  EXPECT_TRUE(std::filesystem::exists("blz.idd"));
  EXPECT_EQ(list().line_count.str(), "00");
  EXPECT_EQ(list().current_line.str(), "00");
  EXPECT_TRUE(forms().showed("Bankleitzahlen"));
  EXPECT_FALSE(directory::bank_file_open());
}

// A "blz.idd" that is not an indexed file is never recreated: the file
// error is the only message, and the call ends without a list. The caller
// learns that the call failed, and why on standard error.
TEST_F(DialogTest, DamagedFileShowsTheFileErrorAndKeepsTheFile) {
  { std::ofstream("blz.idd") << "kein Verzeichnis\n"; }
  forms().key("Enter");  // confirms the file error
  ::testing::internal::CaptureStderr();
  CallResult r = call();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(r.result, BLZWAHL_FAILED);
  EXPECT_NE(said.find("blz.idd: keine Bank-Datei (Status 9A)"),
            std::string::npos)
      << said;
  EXPECT_TRUE(forms().showed("Dateifehler 9A bei Datei blz"));
  EXPECT_FALSE(forms().showed("Zonenzeiger"));
  EXPECT_FALSE(forms().showed("Bankleitzahlen"));
  std::ifstream in("blz.idd");
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "kein Verzeichnis");
}

TEST_F(DialogTest, FirstCallWithAFullFileStartsAtTheLowestKey) {
  add_numbered_banks(15);
  forms().key("Esc");
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(list().top_key.sub(0, 8), code_of(1));
  EXPECT_EQ(list().line_count.str(), "10");
  EXPECT_EQ(highlighted_code(), code_of(1));
  EXPECT_TRUE(forms().showed("10000001  Bank 1"));
}

TEST_F(DialogTest, EscAltXAndAltF4LeaveWithoutAChoiceOrQuestion) {
  add_numbered_banks(3);
  for (const char* key : {"Esc", "Alt+X", "Alt+F4"}) {
    forms().screens.clear();
    forms().key("Down").key(key);
    CallResult r = call();
    EXPECT_FALSE(r.chose()) << key;
    EXPECT_EQ(r.name, std::string(27, '?')) << key;
    EXPECT_FALSE(forms().showed("Auftraggeberbank")) << key;
    EXPECT_EQ(forms().pending(), 0u) << key;
  }
}

// Alt+A and Alt+E answer the closing question; in the list (either
// variant) they neither choose nor leave: Down and Esc after them still
// reach the list, and no question is asked.
TEST_F(DialogTest, AltAAndAltEDoNothingInTheList) {
  add_numbered_banks(3);
  for (char variant : {'1', '2'}) {
    for (const char* key : {"Alt+A", "Alt+E"}) {
      SCOPED_TRACE(std::string(key) + " variant " + variant);
      forms().screens.clear();
      forms().key(key).key("Down").key("Esc");
      CallResult r = call(variant);
      EXPECT_FALSE(r.chose());
      EXPECT_FALSE(forms().showed("Auftraggeberbank"));
      EXPECT_EQ(forms().pending(), 0u);
      EXPECT_EQ(highlighted_code(), code_of(2));
      app::reset_program_fields();
      forms::use_forms(&forms());
    }
  }
}

// Enter on the third line, then the closing question answered.
TEST_F(DialogTest, EnterHandsOverTheLineAndAsksTheClosingQuestion) {
  add_numbered_banks(5);
  struct Case {
    std::vector<const char*> answer;
    char role;
  } cases[] = {
      {{"a"}, 'A'},     {{"E"}, 'E'},     {{"x", "e"}, 'E'},
      {{"Alt+A"}, 'A'}, {{"Alt+E"}, 'E'}, {{"Esc"}, ' '},
  };
  for (const Case& c : cases) {
    forms().key("Down").key("Down").key("Enter");
    for (const char* a : c.answer) {
      if (std::string(a).size() == 1) {
        forms().type(a);
      } else {
        forms().key(a);
      }
    }
    CallResult r = call();
    EXPECT_EQ(r.role, c.role) << c.answer[0];
    EXPECT_EQ(r.code, code_of(3));
    EXPECT_EQ(r.name, "Bank 3");
    EXPECT_EQ(forms().pending(), 0u) << c.answer[0];
    // The list reopens near the chosen bank: start again from the top.
    app::reset_program_fields();
    forms::use_forms(&forms());
  }
}

TEST_F(DialogTest, DoubleClickOnALineChoosesIt) {
  add_numbered_banks(5);
  forms()
      .click(list_row(4), 5)
      .release(list_row(4), 5)
      .pause(10)
      .click(list_row(4), 5)
      .release(list_row(4), 5)
      .type("e");
  CallResult r = call();
  EXPECT_EQ(r.code, code_of(4));
  EXPECT_EQ(r.role, 'E');
}

TEST_F(DialogTest, SecondCallReopensThreeRecordsBeforeThePreviousTop) {
  add_numbered_banks(30);
  // Page Down: the page from 11, stepped back to show 11 on line 4.
  forms().key("PgDn").key("Esc");
  call();
  EXPECT_EQ(list().top_key.sub(0, 8), code_of(8));
  forms().key("Esc");
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(list().top_key.sub(0, 8), code_of(5));
  EXPECT_EQ(list().current_line.str(), "04");
  EXPECT_EQ(highlighted_code(), code_of(8));
  EXPECT_FALSE(directory::bank_file_open());
}

TEST_F(DialogTest, MissingMaskLibraryEndsTheCallWithoutOpeningTheFile) {
  setenv("BLZ_MASK_LIBRARY", "/nonexistent/ueber.frm", 1);
  forms().key("Esc");
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_TRUE(forms().showed("Maskenbibliothek nicht gefunden!"));
  EXPECT_FALSE(std::filesystem::exists("blz.idd"));
}

std::vector<std::string> console_lines;
int console_reads = 0;
void record_console_line(std::string_view line) {
  console_lines.emplace_back(line);
}
std::string count_console_read() {
  ++console_reads;
  return "";
}

// A forms library that is there but cannot start (the terminal has no
// usable description): one line on the console, no wait for the user, no
// "blz.idd", and the caller's parameters untouched.
TEST_F(DialogTest, FormsLibraryThatCannotStartEndsTheCallAtOnce) {
  formslib::Engine no_terminal([] { return nullptr; });
  forms::use_forms(&no_terminal);
  console_lines.clear();
  console_reads = 0;
  runtime::set_console(record_console_line, count_console_read);
  for (int n = 0; n < 2; ++n) {  // the same on a second call
    CallResult r = call();
    EXPECT_FALSE(r.chose());
    EXPECT_EQ(r.code, "????????");
  }
  runtime::set_console(nullptr, nullptr);
  forms::use_forms(&forms());
  EXPECT_EQ(console_lines,
            (std::vector<std::string>{"FORMDLG ERROR: 95/F000",
                                      "FORMDLG ERROR: 95/F000"}));
  EXPECT_EQ(console_reads, 0);
  EXPECT_FALSE(std::filesystem::exists("blz.idd"));
}

// A variant whose list mask the library lacks: its one message, then the
// call ends; the keys after it are left alone, nothing is chosen.
TEST_F(DialogTest, MissingListMaskEndsTheCallWithoutAChoice) {
  add_numbered_banks(3);
  forms().key("Esc").key("Enter").type("e");
  CallResult r = call('7');
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(r.code, "????????");
  ASSERT_EQ(forms().screens.size(), 1u);
  EXPECT_NE(forms().screens[0].find("Maske: 'blz-wahl7' nicht gefunden"),
            std::string::npos);
  EXPECT_EQ(forms().pending(), 2u);
  EXPECT_FALSE(directory::bank_file_open());
}

TEST_F(DialogTest, CloseDownEntryClosesTheFile) {
  directory::open_bank_file();
  ASSERT_TRUE(directory::bank_file_open());
  app::close_down_entry();
  EXPECT_FALSE(directory::bank_file_open());
  app::close_down_entry();  // nothing open: nothing happens
}

}  // namespace
}  // namespace blz::testing
