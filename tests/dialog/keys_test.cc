// read_key, key names and hot keys.
#include "dialog/keys.h"

#include <gtest/gtest.h>

#include "dialog/dialog_fields.h"
#include "dialog/entry.h"
#include "dialog/zones.h"
#include "dialog_test_support.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

using testing_support::DialogTest;
using testing_support::FormBuilder;

TEST_F(DialogTest, KeysGiveTheirActionCodes) {
  start_twin();
  put_mask(1, FormBuilder(2, 20).text_field(1, 1, "F010", 10).bytes(), "0101");
  // Action code and edit key are set side by side: Esc gives action "01" and still leaves "027" in
  // edit_key. Enter and Ins have no action of their own, so with "00" there the edit key is what
  // tells them apart.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Esc", "01", "027"},       {"PgUp", "04", "073"},
      {"Ctrl+PgUp", "04", "132"}, {"Ctrl+PgDn", "05", "118"},
      {"F12", "19", "134"},       {"Alt+X", "43", "045"},
      {"Alt+F4", "49", "107"},    {"Alt+0", "67", "129"},
      {"Enter", "00", "200"},     {"Ins", "00", "002"},
  };
  for (auto [key, action, code] : cases) {
    SCOPED_TRACE(key);
    // The key is queued before read_key asks for it.
    forms.key(key);
    read_key();
    EXPECT_EQ(shared().action_code.view(), action);
    EXPECT_EQ(shared().edit_key.view(), code);
    EXPECT_EQ(shared().event_kind.view(), "00");
  }
}

TEST(TranslateKeyName, NamesOfTheTable) {
  // The codes run in sequence: "#F1" is 08, so "#F10" is 08 + 9 = 17; "#ALT-A" is 20, so "#ALT-Z"
  // is 20 + 25 = 45. "#ALT-B" gives no action all the same. The match is exact: lower case or
  // trailing text gives "00" and "000".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"#ESC", "01", "000"},    {"#PAGE-DOWN", "05", "000"},
      {"#TAB", "06", "000"},    {"#F1", "08", "000"},
      {"#F10", "17", "000"},    {"#ALT-A", "20", "000"},
      {"#ALT-E", "24", "000"},  {"#ALT-Z", "45", "000"},
      {"#ALT-F1", "46", "000"}, {"#ALT-F12", "57", "000"},
      {"#DEL", "00", "005"},    {"#HOME", "00", "003"},
      {"#ALT-B", "00", "000"},  {"#esc", "00", "000"},
      {"#F1 x", "00", "000"},
  };
  for (auto [name, action, edit] : cases) {
    SCOPED_TRACE(name);
    dialog().pointer_field = name;
    // A value other than "00" beforehand makes the last check show that the translation resets it.
    shared().event_kind = "04";
    translate_key_name();
    EXPECT_EQ(shared().action_code.view(), action);
    EXPECT_EQ(shared().edit_key.view(), edit);
    EXPECT_EQ(shared().event_kind.view(), "00");
  }
}

class HotKeyTest : public DialogTest {
 protected:
  // A label with a button "#F3" and, before it, `first` as another hot key.
  void mask(std::string_view hot_value, std::string_view first_name = "",
            std::string_view first_value = "") {
    FormBuilder f(4, 40);
    f.text_field(1, 1, "F010", 10);
    if (!first_name.empty())
      f.label(2, 1, "x").text_field(2, 1, first_name, 1, first_value);
    // Button and text field share the name "#F3". The text field holds the hot key and is as wide
    // as hot_value, so "sx" makes a field of two characters.
    f.label(3, 1, "Suchen")
        .button(3, 1, "#F3", 6, "Suchen")
        .text_field(3, 1, "#F3", static_cast<int>(hot_value.size()), hot_value);
    put_mask(1, f.bytes(), "0101");
  }
  void press_alt_s() {
    forms.key("Alt+S");
    read_key();
  }
};

TEST_F(HotKeyTest, AltLetterActsAsTheButtonWithThatLetter) {
  start_twin();
  for (const char* letter : {"s", "S"}) {
    SCOPED_TRACE(letter);
    mask(letter);
    press_alt_s();
    // The button's name decides the code: "#F3" is 08 + 2 = 10, in place of the 38 that Alt+S has
    // by itself.
    EXPECT_EQ(shared().action_code.view(), "10");
    // Zone 1 is emptied so that the next letter's mask is stored afresh.
    shared().current_zone = "01";
    free_zone_form();
  }
}

TEST_F(HotKeyTest, NoMatchLeavesTheAltAction) {
  start_twin();
  mask("sx");
  press_alt_s();
  // 38 is the plain code of Alt+S, 20 + 18. A two-character value does not match, even though it
  // begins with the letter.
  EXPECT_EQ(shared().action_code.view(), "38");
}

TEST_F(HotKeyTest, UnderscoreFieldFoundFirstKeepsTheAction) {
  start_twin();
  // Both fields hold the letter S, and "_x" comes first in the form. The search ends there, so
  // "#F3" does not get to turn 38 into 10.
  mask("s", "_x", "S");
  press_alt_s();
  EXPECT_EQ(shared().action_code.view(), "38");
}

TEST_F(HotKeyTest, HotKeyAlsoEndsAnEntry) {
  start_twin();
  mask("s");
  shared().field_name = "F010";
  forms.key("Alt+S");
  // The key is read inside the mask entry here, not by a direct read_key, and must give the same
  // 10.
  enter_mask();
  EXPECT_EQ(shared().action_code.view(), "10");
}

}  // namespace
}  // namespace blz::dialog
