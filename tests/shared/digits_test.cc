#include "shared/digits.h"

#include <gtest/gtest.h>

namespace blz {
namespace {

struct DigitCase {
  const char* start;
  int delta;
  const char* result;
};

TEST(Digits, ArithmeticKeepsTheAbsoluteValueCutToTheWidth) {
  const DigitCase cases2[] = {
      {"99", 1, "00"}, {"00", -1, "01"}, {"05", -7, "02"},
      {"41", 1, "42"}, {"  ", 1, "01"},  // spaces read as zero
  };
  for (const auto& c : cases2) {
    Digits<2> d(c.start);
    d.add(c.delta);
    EXPECT_EQ(d.view(), c.result) << c.start << " + " << c.delta;
  }
  Digits<3> k("067");
  k.add(255);
  EXPECT_EQ(k.view(), "322");
  Digits<3> carry("900");
  carry.add(255);
  EXPECT_EQ(carry.view(), "155");  // the carry out of the third digit is lost
  Digits<8> n("99999999");
  n.add(1);
  EXPECT_EQ(n.view(), "00000000");
}

TEST(Digits, ValueSetAndViews) {
  Digits<4> p;
  EXPECT_EQ(p.view(), "0000");
  p.set(301);
  EXPECT_EQ(p.view(), "0301");
  EXPECT_TRUE(p.numeric());
  Text<30> name("F010");
  DigitsRef<2> number{name.bytes + 1};
  EXPECT_EQ(number.value(), 1);
  number.add(9);
  EXPECT_EQ(name.trimmed(), "F100");
  EXPECT_FALSE(all_digits("0a", 2));
}

}  // namespace
}  // namespace blz
