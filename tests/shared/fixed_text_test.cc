#include "shared/fixed_text.h"

#include <gtest/gtest.h>

namespace blz {
namespace {

TEST(FixedText, AssignPadsOrCutsAtTheRight) {
  Text<5> t("ab");
  EXPECT_EQ(t.view(), "ab   ");
  t = "abcdefg";
  EXPECT_EQ(t.view(), "abcde");
  t = "";
  EXPECT_TRUE(t.is_spaces());
}

TEST(FixedText, ComparisonsTakeTheFullWidthUnsigned) {
  Text<4> a("AB"), b("AB  ");
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a == "AB");
  EXPECT_FALSE(a == "AB\t");
  Text<2> low, high;
  low.fill('\x00');
  high.fill('\xFF');
  EXPECT_LT(low, Text<2>("  "));
  EXPECT_GT(high, Text<2>("zz"));  // byte 255 sorts last, not negative
  // "A" is padded to "A ", and the space sorts above the byte 1.
  EXPECT_GT(compare_text("A", "A\x01"), 0);
}

// Texts of any widths compare as if the shorter were padded with spaces:
// equal, or ordered by the first byte that differs (as unsigned values),
// which may lie in the padding, far out in a wide field too.
TEST(FixedText, CompareAcrossWidths) {
  const std::string wide_name = "F040" + std::string(252, ' ');
  std::string far_off = wide_name;
  far_off[200] = 'x';
  std::string far_low = wide_name;
  far_low[130] = '\x01';
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      {"", "", 0},
      {"", "   ", 0},
      {wide_name, "F040", 0},
      {"F040", wide_name, 0},
      {wide_name, "F050", -1},
      {"F03", wide_name, -1},
      {far_off, "F040", 1},
      {"F040", far_off, -1},
      {far_low, "F040", -1},
      {"F040", far_low, 1},
      {"\xff", "\x7f", 1},  // unsigned, not char's sign
      {"AB", "AC", -1},
      {"A\t", "A", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_text(c.a, c.b), c.expected)
        << "'" << c.a.substr(0, 8) << "' vs '" << c.b.substr(0, 8) << "'";
  }
}

TEST(FixedText, TrimAndSub) {
  Text<8> t("12 4");
  EXPECT_EQ(t.trimmed(), "12 4");
  t.put(5, 3, "xyz!");
  EXPECT_EQ(t.view(), "12 4 xyz");
  EXPECT_EQ(t.sub(5, 2), "xy");
}

}  // namespace
}  // namespace blz
