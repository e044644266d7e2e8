#include "checkdigit/check_steps.h"

#include <gtest/gtest.h>

namespace blz::checkdigit {
namespace {

Account account(const char* digits) {
  Account a;
  EXPECT_TRUE(Account::parse(digits, a));
  return a;
}

TEST(Account, PadsOnTheLeftAndRefusesOtherText) {
  const Account a = account("9290701");
  EXPECT_EQ(a.text(), "0009290701");
  EXPECT_EQ(a.at(1), 0);
  EXPECT_EQ(a.at(10), 1);
  EXPECT_EQ(a.value(4, 7), 9290u);
  Account b = account("1");
  for (const char* bad : {"", "12345678901", "12 34", "12a", "-1"}) {
    EXPECT_FALSE(Account::parse(bad, b)) << bad;
    EXPECT_EQ(b.text(), "0000000001") << bad;
  }
}

TEST(CheckSteps, WeightsRunFromTheRightAndRepeat) {
  // 9290701 with 2,1,2,1,... over positions 1-9: the Luhn-like sum of
  // method 00. Digits from the right: 0,7,0,9,2,9,0,0,0 (position 9 .. 1).
  const Account a = account("0009290701");
  EXPECT_EQ(weighted_sum(a, 1, 9, {2, 1}), 0 * 2 + 7 * 1 + 0 * 2 + 9 * 1 +
                                               2 * 2 + 9 * 1 + 0 + 0 + 0);
  // Cross sums of products: 9*2 = 18 counts 9.
  EXPECT_EQ(weighted_sum(account("9"), 1, 10, {2}, Products::kCrossSum), 9);
  EXPECT_EQ(weighted_sum(account("9"), 1, 10, {2}, Products::kOnesDigit), 8);
  EXPECT_EQ(mod10_check_digit(29), 1);
  EXPECT_EQ(mod10_check_digit(30), 0);
  EXPECT_EQ(mod11_check_digit(22), 0);  // rest 0
  EXPECT_EQ(mod11_check_digit(23), 0);  // rest 1
  EXPECT_EQ(mod11_check_digit(24), 9);  // rest 2
  EXPECT_EQ(compare_digit(a, 1), Verdict::kValid);
  EXPECT_EQ(compare_digit(a, 2), Verdict::kWrongCheckDigit);
}

}  // namespace
}  // namespace blz::checkdigit
