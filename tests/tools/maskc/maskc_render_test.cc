// Each shipped mask drawn by the forms library's scripted twin: the screen
// shows the drawing of its source (fields show their values: text fields
// blank, buttons their caption between spaces), and matches its golden
// text in golden/, which a person has read.
//
// To write the golden texts again after a deliberate change:
//   BLZ_UPDATE_GOLDEN=1 ./maskc_test --gtest_filter='RenderedMask*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/formslib/form_format.h"
#include "platform/formslib/scripted_forms.h"
#include "shared/cp437.h"
#include "shipped_masks.h"

namespace blz::maskc {
namespace {

using testing::shipped_masks;

struct Rendered {
  std::vector<std::u32string> text;                 // the mask's cells
  std::vector<std::vector<unsigned char>> colours;  // their attributes
};

Rendered render(const CompiledMask& m) {
  formslib::ScriptedForms forms;
  char status[2] = {' ', ' '};
  char mode[4] = {'1', '1', '1', '1'};
  forms.formdlg(status, mode);
  EXPECT_EQ(std::string(status, 2), "00");
  std::string buffer = m.stored;
  buffer.resize(forms::kFormBytes, ' ');
  char position[5];
  std::snprintf(position, sizeof position, "%02d%02d", m.form.screen_row,
                m.form.screen_column);
  forms.fdshowform(status, position, buffer.data());
  EXPECT_EQ(std::string(status, 2), "00") << m.form.name;
  Rendered r;
  for (int row = 0; row < m.form.rows; ++row) {
    std::u32string line;
    std::vector<unsigned char> attrs;
    for (int col = 0; col < m.form.columns; ++col) {
      int y = m.form.screen_row + row, x = m.form.screen_column + col;
      line.push_back(cp437_to_unicode(forms.byte_at(y, x)));
      attrs.push_back(forms.attribute_at(y, x));
    }
    r.text.push_back(line);
    r.colours.push_back(attrs);
  }
  return r;
}

// The drawing of the mask's source with every field's cells replaced by
// the field's value.
std::vector<std::u32string> expected_screen(const CompiledMask& m) {
  std::ifstream in(std::string(BLZ_MASK_SOURCE_DIR) + "/" + m.file,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  MaskSource source;
  Diagnostics errors;
  EXPECT_TRUE(parse_mask_source(text.str(), m.file, source, errors));
  std::vector<std::u32string> rows;
  for (const auto& d : source.drawing) {
    std::u32string row = d.cells;
    row.resize(m.form.columns, U' ');
    rows.push_back(row);
  }
  for (const auto& f : m.form.fields)
    for (int k = 0; k < f.width; ++k)
      rows[f.row - 1][f.column - 1 + k] =
          cp437_to_unicode(static_cast<unsigned char>(f.value[k]));
  return rows;
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// The golden text: the cells as they look, then one letter per cell for
// its colour with the list of attributes those letters stand for.
std::string golden_text(const CompiledMask& m, const Rendered& r) {
  std::ostringstream out;
  char head[80];
  std::snprintf(head, sizeof head, "%s at %02d%02d, %d x %d, %zu bytes\n",
                m.form.name.c_str(), m.form.screen_row, m.form.screen_column,
                m.form.rows, m.form.columns, m.stored.size());
  out << head;
  for (const auto& line : r.text) out << "|" << utf8(line) << "|\n";
  out << "colours:\n";
  std::map<unsigned char, char> letters;
  std::string legend;
  for (const auto& attrs : r.colours) {
    out << "|";
    for (unsigned char a : attrs) {
      auto [it, fresh] =
          letters.emplace(a, static_cast<char>('a' + letters.size()));
      if (fresh) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "%s%c=%02X",
                      legend.empty() ? "" : " ", it->second, a);
        legend += entry;
      }
      out << it->second;
    }
    out << "|\n";
  }
  out << legend << "\n";
  return out.str();
}

class RenderedMask : public ::testing::TestWithParam<std::string> {};

TEST_P(RenderedMask, ShowsItsDrawingAndMatchesItsGoldenText) {
  const CompiledMask* m = shipped_masks().find(GetParam());
  ASSERT_NE(m, nullptr);
  Rendered r = render(*m);
  std::vector<std::u32string> want = expected_screen(*m);
  ASSERT_EQ(r.text.size(), want.size());
  for (std::size_t row = 0; row < want.size(); ++row)
    EXPECT_EQ(utf8(r.text[row]), utf8(want[row])) << "row " << row + 1;

  std::string path =
      std::string(BLZ_MASK_GOLDEN_DIR) + "/" + m->form.name + ".txt";
  std::string actual = golden_text(*m, r);
  if (std::getenv("BLZ_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; run with BLZ_UPDATE_GOLDEN=1";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(actual, golden.str()) << path;
}

std::vector<std::string> shipped_names() {
  std::vector<std::string> names;
  for (const auto& m : shipped_masks().masks) names.push_back(m.form.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Shipped, RenderedMask,
                         ::testing::ValuesIn(shipped_names()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return n;
                         });

}  // namespace
}  // namespace blz::maskc
