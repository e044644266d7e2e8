// The mask compiler on small sources: what the drawing and the legend turn
// into, and the errors it reports.
#include <gtest/gtest.h>

#include <string>

#include "form_dump.h"
#include "mask_compiler.h"

namespace blz::maskc {
namespace {

using testing::read_form;

constexpr const char* kSample = R"(# a sample
mask     probe
at       0510
size     6 37
colours  labels M  frames R  fields F  buttons B  hotkeys K
fill     Q
shadow

drawing
┌──────────── Prüfung ──────────────┐
│ Name [F010.........]  °°°         │
│ Groß [x]              ╟──╢        │
[F020....]                          │
│ {F3 Ändern} {Esc Ende}            │
└───────────────────────────────────┘
end

°      F300      colour N
x      _chk      check
F3     #F3       hot d
Esc    #ESC
"Prüfung"        colour T
)";

std::optional<CompiledMask> compile(const std::string& text, Diagnostics& e) {
  return compile_mask_text(text, "probe.mask", e);
}

TEST(MaskCompiler, SampleRoundTripsThroughTheFormsReader) {
  Diagnostics errors;
  auto mask = compile(kSample, errors);
  ASSERT_TRUE(mask) << (errors.empty() ? "" : errors[0].str());
  EXPECT_EQ(mask->record().substr(0, 12), "probe       ");
  EXPECT_EQ(mask->stored.size() + 1,
            mask->bytes.size());  // only the end byte cut

  auto form = read_form(mask->stored);
  ASSERT_TRUE(form.valid);
  EXPECT_EQ(form.header.rows, 6);
  EXPECT_EQ(form.header.columns, 37);
  EXPECT_EQ(form.header.flags, forms::kFillFlag | forms::kShadowFlag);
  EXPECT_EQ(form.header.fill_colour, 'Q');
  EXPECT_EQ(form.header.label_colour, 'M');
  EXPECT_EQ(form.header.field_colour, 'F');

  struct Expect {
    const char* name;
    char type;
    int row, column, width;
    unsigned char colour;
    std::string value;
  };
  const Expect fields[] = {
      {"F010", '1', 2, 8, 15, 'F', std::string(15, ' ')},
      {"F300", '1', 2, 25, 3, 'N', "   "},
      {"_chk", '9', 3, 8, 3, 'F', "   "},
      {"F020", '1', 4, 1, 10, 'F', std::string(10, ' ')},
      {"#F3", 'T', 5, 3, 11, 'B',
       " F3 \x8E"
       "ndern "},
      {"#ESC", 'T', 5, 15, 10, 'B', " Esc Ende "},
  };
  for (const auto& x : fields) {
    SCOPED_TRACE(x.name);
    const auto* f = form.field(x.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, x.type);
    EXPECT_EQ(f->row, x.row);
    EXPECT_EQ(f->column, x.column);
    EXPECT_EQ(f->width, x.width);
    EXPECT_EQ(f->colour, x.colour);
    EXPECT_EQ(f->text, x.value);
  }
  // The hot key: a second field "#F3", one wide, on the "d" of "Ändern".
  int hot = 0;
  for (const auto& e : form.elements)
    if (e.name == "#F3" && e.width == 1) {
      ++hot;
      EXPECT_EQ(e.row, 5);
      EXPECT_EQ(e.column, 3 + 1 + 5);  // after '{' and "F3 Än"
      EXPECT_EQ(e.text, "d");
      EXPECT_EQ(e.colour, 'K');
    }
  EXPECT_EQ(hot, 1);

  // One frame; its left side at row 4 is covered by F020, the junctions and
  // the title are labels drawn over it.
  auto frames = form.of_type(forms::kFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->row, 1);
  EXPECT_EQ(frames[0]->column, 1);
  EXPECT_EQ(frames[0]->height, 6);
  EXPECT_EQ(frames[0]->width, 37);
  EXPECT_EQ(frames[0]->style, 1);
  EXPECT_EQ(frames[0]->colour, 'R');

  std::vector<std::string> labels;
  for (const auto* l : form.of_type(forms::kLabel))
    labels.push_back(std::to_string(l->row) + "," + std::to_string(l->column) +
                     ":" + l->text + ":" + static_cast<char>(l->colour));
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "1,14: Pr\x81"
                        "fung :T",
                        "2,3:Name:M",
                        "3,3:Gro\xE1:M",
                        "3,25:\xC7\xC4\xC4\xB6:R",
                    }));
}

TEST(MaskCompiler, LabelsSplitAtTwoSpacesAndKeepSingleOnes) {
  Diagnostics errors;
  auto mask = compile(R"(mask x
at 0101
size 1 40
drawing
ab cd  ef   [F010]   g
end
)",
                      errors);
  ASSERT_TRUE(mask) << errors[0].str();
  auto form = read_form(mask->stored);
  std::vector<std::string> texts;
  for (const auto* l : form.of_type(forms::kLabel)) texts.push_back(l->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ab cd", "ef", "g"}));
}

TEST(MaskCompiler, TextCarriesAHotKeyFieldOnItsLetter) {
  Diagnostics errors;
  auto mask = compile(R"(mask x
at 0101
size 1 40
drawing
 Suchbegriff [F010....]
end
"Suchbegriff" _such hot b
)",
                      errors);
  ASSERT_TRUE(mask) << errors[0].str();
  auto form = read_form(mask->stored);
  const auto* hot = form.field("_such");
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->row, 1);
  EXPECT_EQ(hot->column, 2 + 4);  // the "b" of "Suchbegriff"
  EXPECT_EQ(hot->text, "b");
  std::vector<std::string> texts;
  for (const auto* l : form.of_type(forms::kLabel)) texts.push_back(l->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Such", "egriff"}));
}

// Each case: a source and the line and message its first error must have.
struct ErrorCase {
  const char* what;
  const char* source;
  int line;
  const char* message;
};

const ErrorCase kErrorCases[] = {
    {"unknown header", "mask a\nat 0101\ncolor M\nsize 1 5\ndrawing\nx\nend\n",
     3, "unknown header line 'color'"},
    {"bad position", "mask a\nat 0081\nsize 1 5\ndrawing\nx\nend\n", 2,
     "'at' takes four digits"},
    {"name too long",
     "mask abcdefghijklm\nat 0101\nsize 1 5\ndrawing\nx\nend\n", 1,
     "mask name must be 1-12"},
    {"bad colour", "mask a\nat 0101\nsize 1 5\nfill 0x4D\ndrawing\nx\nend\n", 4,
     "'0x4D' is no colour"},
    {"drawing not closed", "mask a\nat 0101\nsize 1 5\ndrawing\nx\n", 4,
     "drawing is not closed"},
    {"line count", "mask a\nat 0101\nsize 2 5\ndrawing\nx\nend\n", 4,
     "drawing has 1 lines, 'size' says 2"},
    {"line too wide", "mask a\nat 0101\nsize 1 3\ndrawing\nabcd\nend\n", 5,
     "drawing line is 4 columns wide"},
    {"tab", "mask a\nat 0101\nsize 1 9\ndrawing\nab\tc\nend\n", 5,
     "tab in drawing (column 3)"},
    {"unclosed field", "mask a\nat 0101\nsize 1 9\ndrawing\nx [F010..\nend\n",
     5, "column 3: '[' is not closed"},
    {"stray bracket", "mask a\nat 0101\nsize 1 9\ndrawing\nx ] y\nend\n", 5,
     "column 3: ']' without its opening bracket"},
    {"junk in field", "mask a\nat 0101\nsize 1 9\ndrawing\nx [F0 1]\nend\n", 5,
     "a field is written [tag...]"},
    {"no CP437 form", "mask a\nat 0101\nsize 1 9\ndrawing\nx €\nend\n", 5,
     "column 3: '€' has no code page 437 form"},
    {"button without legend",
     "mask a\nat 0101\nsize 1 20\ndrawing\nx {F3 Ändern}\nend\n", 5,
     "has no legend line for its tag 'F3'"},
    {"legend marks nothing",
     "mask a\nat 0101\nsize 1 20\ndrawing\nx\nend\nF3 #F3\n", 7,
     "tag 'F3' marks nothing"},
    {"marker twice",
     "mask a\nat 0101\nsize 1 20\ndrawing\nx ° °\nend\n° F300\n", 7,
     "marks 2 runs"},
    {"hot key not in caption",
     "mask a\nat 0101\nsize 1 20\ndrawing\nx {F3 Ende}\nend\nF3 #F3 hot q\n", 7,
     "hot key 'q' is not a letter of the caption"},
    {"hot key twice",
     "mask a\nat 0101\nsize 1 30\ndrawing\nx {F3 Ende} {F4 Eins}\nend\n"
     "F3 #F3 hot E\nF4 #F4 hot e\n",
     8, "hot key 'e' is used twice"},
    {"hot key no letter",
     "mask a\nat 0101\nsize 1 20\ndrawing\nx {F3 Ende}\nend\nF3 #F3 hot Ä\n", 7,
     "hot key must be one letter"},
    {"duplicate name",
     "mask a\nat 0101\nsize 1 30\ndrawing\nx [F010] [F02]\nend\nF02 F010\n", 5,
     "field name 'F010' is used twice"},
    {"text not found",
     "mask a\nat 0101\nsize 1 20\ndrawing\nx\nend\n\"Titel\" colour T\n", 7,
     "text \"Titel\" occurs 0 times"},
    {"covers the message line",
     "mask a\nat 2001\nsize 6 9\ndrawing\nx\n\n\n\n\n\nend\n", 3,
     "covers the message line (row 25)"},
    {"too wide for its column", "mask a\nat 0175\nsize 1 9\ndrawing\nx\nend\n",
     3, "leaves the screen"},
    {"only spaces at the end",
     "mask a\nat 0101\nsize 1 9\ndrawing\n[F010]\nend\n", 1,
     "at least one label"},
};

class MaskCompilerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MaskCompilerErrors, ReportFileAndLine) {
  const ErrorCase& c = GetParam();
  Diagnostics errors;
  EXPECT_FALSE(compile(c.source, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].file, "probe.mask");
  EXPECT_EQ(errors[0].line, c.line) << errors[0].str();
  EXPECT_NE(errors[0].message.find(c.message), std::string::npos)
      << errors[0].str();
  EXPECT_EQ(
      errors[0].str().rfind("probe.mask:" + std::to_string(c.line) + ": ", 0),
      0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MaskCompilerErrors,
                         ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

TEST(MaskCompiler, RefusesAFormOver4096Bytes) {
  // 25 rows of 3-wide fields between one-letter labels: about 300 bytes a row.
  std::string src = "mask big\nat 0101\nsize 24 80\ndrawing\n";
  int n = 0;
  for (int r = 0; r < 24; ++r) {
    std::string row;
    while (row.size() + 4 <= 80)
      row += "x[" + std::string(1, 'A' + n / 26 % 26) +
             std::string(1, 'A' + n % 26) + "]",
          ++n;
    src += row + "\n";
  }
  src += "end\n";
  Diagnostics errors;
  EXPECT_FALSE(compile(src, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_NE(errors[0].message.find("more than 4096"), std::string::npos)
      << errors[0].str();
}

}  // namespace
}  // namespace blz::maskc
