// The masks shipped in masks/: all compile, the library is complete and
// fits the zone pool, and each mask has the fields its dialog asks for.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "form_dump.h"
#include "library_checks.h"
#include "shipped_masks.h"

namespace blz::maskc {
namespace {

using testing::read_form;
using testing::ReadForm;
using testing::shipped_masks;

std::string joined(const Diagnostics& d) {
  std::string s;
  for (const auto& e : d) s += e.str() + "\n";
  return s;
}

ReadForm form_of(const std::string& name) {
  const CompiledMask* m = shipped_masks().find(name);
  EXPECT_NE(m, nullptr) << name;
  return m ? read_form(m->stored) : ReadForm{};
}

TEST(ShippedMasks, CompileIntoACompleteLibraryThatFitsTheZonePool) {
  const auto& s = shipped_masks();
  ASSERT_TRUE(s.errors.empty()) << joined(s.errors);
  Diagnostics errors;
  EXPECT_TRUE(check_library(s.masks, errors)) << joined(errors);
  std::vector<char> variants = library_variants(s.masks);
  EXPECT_EQ(std::string(variants.begin(), variants.end()), "12");
  for (const auto& m : s.masks)
    EXPECT_TRUE(read_form(m.stored).valid) << m.form.name;
}

TEST(ShippedMasks, StandWhereTheDialogsShowThem) {
  const std::pair<const char*, const char*> positions[] = {
      {"blz-wahl1", "0301"},    {"blz-wahl2", "0301"},
      {"blz-show1", "0503"},    {"blz-show2", "0503"},
      {"blz-such1", "0522"},    {"blz-such2", "0522"},
      {"blz-frage", "0612"},    {"satz-da!", "0920"},
      {"satz-loesch?", "0920"}, {"auftrag-bez", "0622"},
      {"call-hilfe1", "0215"},
  };
  for (const auto& [name, at] : positions) {
    const CompiledMask* m = shipped_masks().find(name);
    ASSERT_NE(m, nullptr) << name;
    char text[5];
    std::snprintf(text, sizeof text, "%02d%02d", m->form.screen_row,
                  m->form.screen_column);
    EXPECT_EQ(std::string(text), at) << name;
  }
}

// The masks of the dialogs over the list lie within the list's rows, their
// shadow included: releasing one draws the list again, and nothing else, so
// what stood below the list would stay on the screen. (The list is as wide
// as the screen; the help puts the saved screen back first.)
TEST(ShippedMasks, SubDialogsLieWithinTheList) {
  for (const char* variant : {"1", "2"}) {
    const CompiledMask* list =
        shipped_masks().find(std::string("blz-wahl") + variant);
    ASSERT_NE(list, nullptr);
    const int last_row = list->form.screen_row + list->form.rows - 1;
    for (const std::string& name :
         {std::string("blz-such") + variant, std::string("blz-show") + variant,
          std::string("blz-frage"), std::string("auftrag-bez"),
          std::string("satz-da!"), std::string("satz-loesch?")}) {
      const CompiledMask* m = shipped_masks().find(name);
      ASSERT_NE(m, nullptr) << name;
      const ReadForm f = read_form(m->stored);
      const bool shadow = f.header.flags & forms::kShadowFlag;
      const int bottom = m->form.screen_row + m->form.rows - 1 + shadow;
      EXPECT_GE(m->form.screen_row, list->form.screen_row) << name;
      EXPECT_LE(bottom, last_row) << name << " over blz-wahl" << variant;
    }
  }
}

// Every button and hot-key name is a key name the dialog layer knows, so a
// click or an Alt+letter acts as that key; no hot key takes Alt+X, which
// ends the list and accepts the record form.
TEST(ShippedMasks, ButtonsBearKeyNames) {
  std::set<std::string> keys = {"#ESC",       "#UP",  "#DOWN",    "#PAGE-UP",
                                "#PAGE-DOWN", "#TAB", "#ALT-A",   "#ALT-E",
                                "#ALT-Z",     "#CR",  "#INS",     "#HOME",
                                "#END",       "#DEL", "#SHIFT-F9"};
  for (int i = 1; i <= 12; ++i) {
    keys.insert("#F" + std::to_string(i));
    keys.insert("#ALT-F" + std::to_string(i));
  }
  for (const auto& m : shipped_masks().masks) {
    for (const auto& e : read_form(m.stored).elements) {
      if (e.name.empty() || e.name[0] != '#') continue;
      EXPECT_TRUE(keys.count(e.name)) << m.form.name << ": " << e.name;
      if (e.width == 1) {
        EXPECT_NE(std::toupper(e.text[0]), 'X') << m.form.name;
      }
    }
  }
}

TEST(ShippedMasks, ListsHaveTenFullLinesAndAButtonForEveryKey) {
  for (const char* name : {"blz-wahl1", "blz-wahl2"}) {
    SCOPED_TRACE(name);
    ReadForm f = form_of(name);
    EXPECT_EQ(f.header.columns, 80);
    EXPECT_LE(f.header.rows, 22);  // rows 3-24: row 25 is the message line
    const auto* first = f.field("F010");
    ASSERT_NE(first, nullptr);
    for (int n = 1; n <= 10; ++n) {
      char fname[5];
      std::snprintf(fname, sizeof fname, "F%02d0", n);
      const auto* line = f.field(fname);
      ASSERT_NE(line, nullptr) << fname;
      EXPECT_EQ(line->type, '1');
      EXPECT_EQ(line->width, 80);
      EXPECT_EQ(line->column, 1);
      EXPECT_EQ(line->row, first->row + n - 1);
    }
    for (const char* button :
         {"#F1", "#F3", "#F6", "#F9", "#INS", "#DEL", "#ESC", "#PAGE-UP",
          "#PAGE-DOWN", "#HOME", "#END", "#CR", "#UP", "#DOWN", "#SHIFT-F9"}) {
      const auto* b = f.field(button);
      ASSERT_NE(b, nullptr) << button;
      EXPECT_EQ(b->type, 'T') << button;
    }
  }
}

TEST(ShippedMasks, FormsHaveTheirFields) {
  struct Want {
    const char* mask;
    const char* field;
    char type;
    int width;
  };
  const Want wants[] = {
      {"blz-show", "F010", '1', 8},
      {"blz-show", "F020", '1', 27},
      {"blz-show", "F030", '1', 58},
      {"blz-show", "F040", '1', 20},
      {"blz-show", "F050", '1', 5},
      {"blz-show", "F060", '1', 29},
      {"blz-show", "#TAB", 'T', 0},
      {"blz-show", "#ESC", 'T', 0},
      // The entry: an IBAN in groups (27) and more, of which a pattern is
      // the first 20 characters.
      {"blz-such", "F010", '1', 34},
      {"blz-such", "F300", '1', 1},
      {"blz-such", "#F9", 'T', 0},
  };
  for (const char* variant : {"1", "2"}) {
    for (const auto& w : wants) {
      std::string name = std::string(w.mask) + variant;
      ReadForm f = form_of(name);
      const auto* field = f.field(w.field);
      ASSERT_NE(field, nullptr) << name << " " << w.field;
      EXPECT_EQ(field->type, w.type) << name << " " << w.field;
      if (w.width) {
        EXPECT_EQ(field->width, w.width) << name << " " << w.field;
      }
    }
  }
  const std::pair<const char*, const char*> buttons[] = {
      {"blz-frage", "#ALT-E"}, {"blz-frage", "#ALT-A"},
      {"satz-loesch?", "#CR"}, {"satz-loesch?", "#ESC"},
      {"auftrag-bez", "#CR"},  {"auftrag-bez", "#ESC"},
  };
  for (const auto& [mask, button] : buttons) {
    const ReadForm form = form_of(mask);
    const auto* b = form.field(button);
    ASSERT_NE(b, nullptr) << mask << " " << button;
    EXPECT_EQ(b->type, 'T');
  }
}

TEST(ShippedMasks, HelpNamesEveryKeyOfTheList) {
  std::string text;
  const ReadForm help = form_of("call-hilfe1");
  for (const auto* l : help.of_type(forms::kLabel)) text += l->text + "\n";
  for (const char* key :
       {"F1",          "F3",       "F6",    "F9",   "Umsch+F9",
        "IBAN",        "BIC",      "Einfg", "Entf", "Enter",
        "Doppelklick", "Esc",      "Alt+X", "\x18", "\x19",
        "Bild\x18",    "Bild\x19", "Pos1",  "Ende", "Maus"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace blz::maskc
