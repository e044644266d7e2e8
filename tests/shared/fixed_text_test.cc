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

TEST(FixedText, TrimAndSub) {
  Text<8> t("12 4");
  EXPECT_EQ(t.trimmed(), "12 4");
  t.put(5, 3, "xyz!");
  EXPECT_EQ(t.view(), "12 4 xyz");
  EXPECT_EQ(t.sub(5, 2), "xy");
}

}  // namespace
}  // namespace blz
