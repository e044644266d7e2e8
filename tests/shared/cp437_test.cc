#include "shared/cp437.h"

#include <gtest/gtest.h>

namespace blz {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = cp437_to_utf8(all);
  std::string back;
  ASSERT_TRUE(utf8_to_cp437(utf8, back));
  EXPECT_EQ(back, all);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(b)), b) << b;
}

TEST(Cp437, GermanLettersAndGlyphs) {
  EXPECT_EQ(cp437_to_utf8("\x81"), "ü");
  EXPECT_EQ(cp437_to_utf8("\xE1"), "ß");
  EXPECT_EQ(cp437_to_utf8("\x01\x7F\xB3\xC4"), "☺⌂│─");
  std::string out;
  ASSERT_TRUE(utf8_to_cp437("Müller Straße ÄÖÜäöü", out));
  EXPECT_EQ(out,
            "M\x81ller Stra\xE1"
            "e \x8E\x99\x9A\x84\x94\x81");
  ASSERT_TRUE(utf8_to_cp437("β", out));  // written for the sharp s glyph
  EXPECT_EQ(out, "\xE1");
}

TEST(Cp437, RefusesWhatHasNoForm) {
  std::string out;
  std::size_t bad = 99;
  EXPECT_FALSE(utf8_to_cp437("ab€c", out, &bad));  // euro sign
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(out, "ab");
  EXPECT_FALSE(utf8_to_cp437("a\xC3", out, &bad));  // truncated
  EXPECT_EQ(bad, 1u);
  EXPECT_FALSE(utf8_to_cp437("\xC0\x80", out));      // overlong
  EXPECT_FALSE(utf8_to_cp437("\xED\xA0\x80", out));  // surrogate
  EXPECT_FALSE(utf8_to_cp437("\t", out));            // a control character
  ASSERT_TRUE(latin1_to_cp437("K\xF6ln", out));
  EXPECT_EQ(out, "K\x94ln");
  EXPECT_FALSE(latin1_to_cp437("\xA4", out, &bad));  // currency sign
}

// Texts from outside in messages: letters as they are, control characters
// (C0, DEL, C1) and bytes that are no UTF-8 escaped.
TEST(Cp437, ShownInMessageEscapesControlsAndStrayBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"blz.txt", "blz.txt"},
      {"K\xc3\xb6ln \xe2\x82\xac", "K\xc3\xb6ln \xe2\x82\xac"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31m\t\x7f", "\\x1B[31m\\x09\\x7F"},
      {"\xc2\x85", "\\x85"},    // U+0085, a C1 control
      {"K\xf6ln", "K\\xF6ln"},  // ISO-8859-1, no UTF-8
      {"\xe2\x82", "\\xE2\\x82"},
  };
  for (const auto& [text, shown] : cases)
    EXPECT_EQ(shown_in_message(text), shown) << shown;
}

}  // namespace
}  // namespace blz
