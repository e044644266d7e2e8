// The engine through its scripted twin: what the dialog layer relies on.
#include "platform/formslib/engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/formslib/scripted_forms.h"
#include "platform/formslib/statuses.h"
#include "shared/fixed_text.h"
#include "tests/platform/formslib/form_builder.h"

namespace blz::formslib {
namespace {

using testing::FormBuilder;

std::string status_of(const char* s) { return std::string(s, 2); }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char mode[] = "1111";
    forms.formdlg(st, mode);
    ASSERT_EQ(status_of(st), "00");
  }
  void define(const char* code, char flag, const char* number) {
    char c[4], f[2] = {flag, 0}, n[4];
    std::memcpy(c, code, 3);
    std::memcpy(n, number, 3);
    forms.fdsetkey(st, c, f, n);
    ASSERT_EQ(status_of(st), "00");
  }
  // Walks to the field called `name`; false when the walk ends first.
  bool find(std::string& form, const char* position, const std::string& name) {
    forms.fdfindstart(st);
    char pos[5];
    std::memcpy(pos, position, 4);
    for (;;) {
      forms.fdfindnext(st, pos, form.data(), name_buf, type_buf);
      if (status_of(st) != "00") return false;
      if (std::string(name_buf, 256).substr(0, name.size()) == name &&
          name_buf[name.size()] == ' ')
        return true;
    }
  }
  struct Entry {
    std::string status, key_number, pointer, place, type, value;
  };
  Entry enter(std::string& form, const char* position, const char* name,
              const char* place = "00") {
    char wait[] = "0000", pos[5], nm[257], key[4], ptr[5], cur[3], type[9];
    std::memcpy(pos, position, 4);
    assign_text(nm, 256, name);
    std::memcpy(cur, place, 2);
    forms.fduserentry(st, wait, pos, form.data(), nm, key, ptr, cur, type);
    return {status_of(st),       std::string(key, 3),  std::string(ptr, 4),
            std::string(cur, 2), std::string(type, 8), ""};
  }
  struct KeyWait {
    std::string status, text, code, number, pointer;
  };
  KeyWait getkey(const char* wait_mode = "0000") {
    char wait[5], text[81], code[4], number[4], ptr[5];
    std::memcpy(wait, wait_mode, 4);
    forms.fdgetkey(st, wait, text, code, number, ptr);
    return {status_of(st), std::string(text, 80), std::string(code, 3),
            std::string(number, 3), std::string(ptr, 4)};
  }

  ScriptedForms forms;
  char st[3] = "  ";
  char name_buf[257] = {};
  char type_buf[9] = {};
};

TEST(ScriptedFormsStart, FindStartFailsUntilStartedAndAfterEnd) {
  ScriptedForms forms;
  char st[3] = "  ", mode[] = "0111";
  forms.fdfindstart(st);
  EXPECT_NE(status_of(st), "00");
  forms.formdlg(st, mode);
  EXPECT_EQ(status_of(st), "00");
  forms.fdfindstart(st);
  EXPECT_EQ(status_of(st), "00");
  EXPECT_EQ(forms.mode(), "0111");
  forms.fdend(st);
  forms.fdfindstart(st);
  EXPECT_EQ(status_of(st), kNotStarted);
}

TEST_F(EngineTest, FieldWalkDeliversFieldsInOrderThenNoMore) {
  std::string form = FormBuilder(5, 40)
                         .label(1, 1, "Name")
                         .text(1, 10, "F010", "abc", 10)
                         .button(3, 1, "#F3", " F3 ")
                         .check(4, 1, "F020", "J")
                         .buffer();
  char pos[] = "0510";
  forms.fdfindstart(st);
  std::string seen;
  for (;;) {
    forms.fdfindnext(st, pos, form.data(), name_buf, type_buf);
    if (status_of(st) != "00") break;
    seen += std::string(name_buf, 256).substr(0, 5) + type_buf[0] + ";";
    EXPECT_EQ(name_buf[255], ' ');
  }
  EXPECT_EQ(status_of(st), "01");
  EXPECT_EQ(seen, "F010 1;#F3  T;F020 9;");
}

TEST_F(EngineTest, MessageFormWalkStaysInsideIts207Bytes) {
  // The message form followed by bytes that are not a form (the next
  // working field): finding "tmdata" must not read them.
  std::string form = testing::message_form() + "JX";
  ASSERT_TRUE(find(form, "2501", "tmdata"));
  char value[81];
  assign_text(value, 80, "Antwort");
  forms.fdputvalue(st, form.data(), value);
  forms.fdshowfield(st, form.data());
  EXPECT_EQ(forms.line(25).substr(60, 7), "Antwort");
  EXPECT_EQ(form.substr(207), "JX");
}

TEST_F(EngineTest, ColourSetAppliesToOneShowingOnly) {
  std::string form = testing::message_form();
  ASSERT_TRUE(find(form, "2501", "tmline"));
  char colour[2] = {0, 0};
  forms.fdgetcolor(st, colour);
  EXPECT_EQ(colour[0], 120);
  char value[81];
  assign_text(value, 80, "Fehler");
  colour[0] = 'L';
  forms.fdsetcolor(st, colour);
  forms.fdputvalue(st, form.data(), value);
  forms.fdshowfield(st, form.data());
  EXPECT_EQ(forms.attribute_at(25, 1), 0x4E);
  forms.fdputvalue(st, form.data(), value);
  forms.fdshowfield(st, form.data());
  EXPECT_EQ(forms.attribute_at(25, 1), 120);  // the mask's colour again
}

TEST_F(EngineTest, ShowFormDrawsAndCorrectsAPositionThatDoesNotFit) {
  std::string form = FormBuilder(3, 10, forms::kFillFlag | forms::kShadowFlag)
                         .frame(1, 1, 3, 10, 2)
                         .label(2, 2, "M\x81ller")
                         .buffer();
  char pos[] = "0505";
  forms.fdshowform(st, pos, form.data());
  ASSERT_EQ(status_of(st), "00");
  EXPECT_EQ(forms.line(5).substr(4, 30),
            "\u2554\u2550\u2550\u2550\u2550\u2550"
            "\u2550\u2550\u2550\u2557");
  EXPECT_EQ(forms.line(6).substr(4, 10), "\u2551M\u00fcller");
  EXPECT_EQ(forms.attribute_at(6, 6), 0x17);
  EXPECT_EQ(forms.attribute_at(6, 15), 0x08);  // shadow
  char far[] = "2478";
  forms.fdshowform(st, far, form.data());
  EXPECT_EQ(status_of(st), "01");
  EXPECT_EQ(std::string(far, 4), "2371");
  forms.fdshowform(st, far, form.data());
  EXPECT_EQ(status_of(st), "00");
  // A damaged form draws nothing.
  std::string screen_before = forms.screen_text();
  form[14] = 'X';
  forms.fdshowform(st, pos, form.data());
  EXPECT_EQ(status_of(st), kDamagedForm);
  EXPECT_EQ(forms.screen_text(), screen_before);
  // The stand-by form of a missing mask is an empty form.
  std::string standby = "\x01\x01";
  standby.resize(4096, ' ');
  forms.fdshowform(st, pos, standby.data());
  EXPECT_EQ(status_of(st), "00");
}

TEST_F(EngineTest, EntryEditsTheFieldAndEndsWithDefinedKeyOrEnter) {
  define("061", 'j', "266");  // F3 -> action 11
  define("027", 'n', "256");  // Esc
  std::string form = FormBuilder(3, 30).text(2, 5, "F010", "", 10).buffer();
  forms.type("Müller")
      .key("Home")
      .key("Del")
      .key("End")
      .type("!")
      .key("Left")
      .key("Backspace")
      .key("F3");
  Entry e = enter(form, "0310", "F010");
  EXPECT_EQ(e.status, "00");
  EXPECT_EQ(e.key_number, "011");
  EXPECT_EQ(e.type, "1       ");
  EXPECT_EQ(form.substr(form.find("F010") + 5, 10), "\x81lle!     ");
  EXPECT_EQ(e.place, "05");
  EXPECT_EQ(forms.line(4).substr(13, 6), "\u00fclle!");

  forms.key("Ins").type("ab").key("Enter");
  e = enter(form, "0310", "F010", "02");
  EXPECT_EQ(e.status, "00");
  EXPECT_EQ(e.key_number, "000");
  EXPECT_EQ(form.substr(form.find("F010") + 5, 10),
            "\x81"
            "ablle!   ");
  EXPECT_EQ(e.place, "04");
}

TEST_F(EngineTest, EntryRefusesWhatDoesNotFitAndIgnoresUndefinedKeys) {
  std::string form = FormBuilder(1, 10).text(1, 1, "F010", "", 3).buffer();
  forms.key("Ins").type("abc").type("d").key("F5").type("€").key("Enter");
  Entry e = enter(form, "0101", "F010");
  EXPECT_EQ(e.status, "00");
  EXPECT_EQ(form.substr(form.find("F010") + 5, 3), "abc");
  EXPECT_EQ(forms.beeps(), 2);  // no room to insert "d"; no CP437 "€"
}

TEST_F(EngineTest, EntryEndsWithPointerEvents) {
  std::string form = FormBuilder(1, 10).text(1, 1, "F010", "", 5).buffer();
  struct Case {
    const char* status;
    const char* pointer;
  } cases[] = {{"11", "0708"}, {"09", "0709"}, {"13", "0710"}, {"15", "0711"}};
  forms.click(7, 8).right_click(7, 9).middle_click(7, 10).release(7, 11);
  for (const auto& c : cases) {
    Entry e = enter(form, "0101", "F010", "03");
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.pointer, c.pointer);
    EXPECT_EQ(e.place, "03");
  }
}

TEST_F(EngineTest, EntryInAnUnknownFieldFails) {
  std::string form = FormBuilder(1, 10).text(1, 1, "F010", "", 5).buffer();
  Entry e = enter(form, "0101", "F020");
  EXPECT_EQ(e.status, kNoSuchField);
}

TEST_F(EngineTest, KeyWaitReportsCodesAndDefinedNumbers) {
  define("059", 'j', "263");  // F1 -> 08
  define("027", 'n', "256");
  define("009", 'n', "261");
  define("132", 'j', "259");  // Ctrl+PgUp -> 04
  define("045", 'j', "298");  // Alt+X -> 43
  define("129", 'j', "322");  // Alt+0 -> 67
  struct Case {
    const char* key;
    const char* code;
    const char* number;
  } cases[] = {
      {"F1", "059", "008"},    {"Esc", "027", "001"},
      {"Tab", "009", "006"},   {"Ctrl+PgUp", "132", "004"},
      {"Alt+X", "045", "043"}, {"Alt+0", "129", "067"},
      {"Enter", "200", "000"}, {"Ins", "002", "000"},
      {"Home", "003", "000"},  {"End", "004", "000"},
      {"Del", "005", "000"},   {"Shift+Tab", "015", "000"},
      {"F12", "134", "000"},   {"Alt+F12", "140", "000"},
      {"PgDn", "081", "000"},  {"Ctrl+PgDn", "118", "000"},
  };
  for (const auto& c : cases) forms.key(c.key);
  for (const auto& c : cases) {
    KeyWait k = getkey();
    EXPECT_EQ(k.status, "00") << c.key;
    EXPECT_EQ(k.code, c.code) << c.key;
    EXPECT_EQ(k.number, c.number) << c.key;
  }
  forms.type("ä").click(3, 4);
  KeyWait k = getkey();
  EXPECT_EQ(k.text.substr(0, 2), "\x84 ");
  EXPECT_EQ(k.code, "000");
  k = getkey();
  EXPECT_EQ(k.status, "11");
  EXPECT_EQ(k.pointer, "0304");
}

TEST_F(EngineTest, PollingReturnsAtOnceAndAnEmptyScriptEndsAWait) {
  std::int64_t before = forms.clock().clock_time();
  KeyWait k = getkey("0001");
  EXPECT_EQ(k.status, "00");
  EXPECT_EQ(k.code, "000");
  EXPECT_EQ(k.number, "000");
  EXPECT_GT(forms.clock().clock_time(), before);
  forms.pause(20).click(1, 1);
  before = forms.clock().clock_time();
  EXPECT_EQ(getkey("0001").status, "00");  // the pause: nothing yet
  EXPECT_EQ(forms.clock().clock_time() - before, 20);
  EXPECT_EQ(getkey("0001").status, "11");
  EXPECT_EQ(getkey().status, kScriptExhausted);
  std::string form = FormBuilder(1, 10).text(1, 1, "F010", "", 5).buffer();
  EXPECT_EQ(enter(form, "0101", "F010").status, kScriptExhausted);
  EXPECT_THROW(for (int i = 0; i < 2000; ++i) getkey(), ScriptExhausted);
}

TEST_F(EngineTest, TestPositionNamesTheFieldUnderThePointer) {
  std::string form = FormBuilder(5, 40)
                         .text(1, 10, "F010", "", 10)
                         .colour('B')
                         .button(3, 5, "#F3", " F3 \x8Endern ")
                         .colour('K')
                         .text(3, 9, "#F3", "\x8E")  // its hot-key letter
                         .buffer();
  auto test = [&](const char* pointer) {
    char pos[] = "1011", ptr[5], cur[3], type[9];
    std::memcpy(ptr, pointer, 4);
    forms.fdtestposition(st, pos, form.data(), ptr, name_buf, cur, type);
    return status_of(st) + "|" + std::string(name_buf, 4) + "|" +
           std::string(cur, 2) + "|" + type[0];
  };
  EXPECT_EQ(test("1023"), "00|F010|04|1");
  EXPECT_EQ(test("1219"), "00|#F3 |05|T");  // the letter, yet the button
  EXPECT_EQ(test("1215"), "00|#F3 |01|T");
  EXPECT_EQ(test("1115"), "01|    |00| ");
}

TEST_F(EngineTest, ButtonDownSeesAReleaseAlreadyThere) {
  std::string form =
      FormBuilder(5, 40).colour('B').button(3, 5, "#F3", " F3 ").buffer();
  char pos[] = "0101", name[257];
  assign_text(name, 256, "#F3");
  forms.fdshowform(st, pos, form.data());
  forms.release(3, 6);
  forms.fdbutdown(st, pos, form.data(), name);
  EXPECT_EQ(status_of(st), "15");
  EXPECT_EQ(forms.attribute_at(3, 5), 0x03);  // drawn pressed
  forms.key("F3");
  forms.fdbutdown(st, pos, form.data(), name);
  EXPECT_EQ(status_of(st), "00");
  EXPECT_EQ(getkey().code, "061");  // the key is still there
  forms.fdshowrest(st, pos, form.data());
  EXPECT_EQ(forms.attribute_at(3, 5), 0x30);
}

TEST_F(EngineTest, ScreenSaveRestoreAndHiddenShowings) {
  std::string form = FormBuilder(1, 10).label(1, 1, "Hallo").buffer();
  char pos[] = "0101";
  std::string saved(4000, '\0');
  forms.fdgetscreen(st, saved.data());
  forms.fdhidescreen(st);
  int presents = forms.presents();
  forms.fdshowform(st, pos, form.data());
  EXPECT_EQ(forms.presents(), presents);  // nothing while hidden
  EXPECT_EQ(forms.line(1).substr(0, 5), "Hallo");
  forms.fdputscreen(st, saved.data());
  forms.fdshowscreen(st);
  EXPECT_EQ(forms.line(1).substr(0, 5), "     ");
}

TEST_F(EngineTest, BurstsOfShowingsAreThrottledButTheLastIsShownBeforeAWait) {
  std::string form = FormBuilder(1, 10).text(1, 1, "F300", "", 1).buffer();
  ASSERT_TRUE(find(form, "0101", "F300"));
  forms.set_throttle_us(3'600'000'000);  // only forced showings
  char value[81];
  assign_text(value, 80, "");
  const int before = forms.presents();
  for (int i = 0; i < 1000; ++i) {
    value[0] = "|/-\\"[i % 4];
    forms.fdputvalue(st, form.data(), value);
    forms.fdshowfield(st, form.data());
    forms.fdshowscreen(st);
    forms.fdhidescreen(st);
  }
  forms.fdshowscreen(st);
  const int during = forms.presents() - before;
  EXPECT_LE(during, 1);  // the first showing of the burst at most
  forms.key("Enter");
  getkey();
  EXPECT_EQ(forms.presents() - before, during + 1);  // the last state, once
  EXPECT_EQ(forms.line(1)[0], '\\');
}

TEST_F(EngineTest, EnvironmentEntriesOneByOne) {
  forms.set_environment({"FDDISP=BIOS", std::string(200, 'X')});
  char entry[129];
  forms.fdstartenv(st);
  EXPECT_EQ(status_of(st), "00");
  forms.fdreadenv(st, entry);
  EXPECT_EQ(std::string(entry, 12), "FDDISP=BIOS ");
  forms.fdreadenv(st, entry);
  EXPECT_EQ(std::string(entry, 128), std::string(128, 'X'));
  forms.fdreadenv(st, entry);
  EXPECT_EQ(status_of(st), "01");
  EXPECT_EQ(std::string(entry, 128), std::string(128, ' '));
}

TEST_F(EngineTest, SixtyNineKeysAreKeptByCodeAndFlag) {
  define("072", 'j', "258");
  define("072", 'n', "300");  // the character "H" is another key
  EXPECT_EQ(forms.defined_number(72, true), 258);
  EXPECT_EQ(forms.defined_number(72, false), 300);
  char c[] = "07x", f[] = "j", n[] = "258";
  forms.fdsetkey(st, c, f, n);
  EXPECT_EQ(status_of(st), kBadArgument);
}

}  // namespace
}  // namespace blz::formslib
