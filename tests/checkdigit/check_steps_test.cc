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

// The basic forms: where the sum runs, which position holds the check digit,
// and how modulus 11 treats a rest of 1.
TEST(CheckSteps, BasicFormsWeighTheRangeAndCompareTheirPosition) {
  // 539290858: cross sums 1+8+0+9+4+9+6+5 = 42 give 8; whole products
  // 10+8+0+9+4+9+6+5 = 51 give 9.
  EXPECT_EQ(check_mod10(account("539290858"), {2, 1}, Products::kCrossSum),
            Verdict::kValid);
  EXPECT_EQ(check_mod10(account("539290859"), {2, 1}), Verdict::kValid);
  EXPECT_EQ(check_mod10(account("539290858"), {2, 1}),
            Verdict::kWrongCheckDigit);
  // Positions 2-7 with the check digit at 8: 1*1+2*2+3*1+4*2+5*1+6*2 =
  // 33 gives 7; positions 1, 9 and 10 do not count.
  EXPECT_EQ(check_mod10(account("9123456788"), {2, 1}, Products::kWhole, 2, 7,
                        8),
            Verdict::kValid);
  EXPECT_EQ(check_mod10(account("0123456600"), {2, 1}, Products::kWhole, 2, 7,
                        8),
            Verdict::kWrongCheckDigit);
  // 2*2 + 1*3 = 7, 11 - 7 = 4 (positions 8-9, weights 2, 3).
  EXPECT_EQ(check_mod11(account("124"), {2, 3}, 8, 9), Verdict::kValid);
  // 5*2 = 10, rest 10, check digit 1; 6*2 = 12, rest 1: check_mod11 takes
  // 0, the strict form rules the number out whatever its last digit.
  EXPECT_EQ(check_mod11(account("51"), {2, 3}), Verdict::kValid);
  EXPECT_EQ(check_mod11_no_rest_1(account("51"), {2, 3}), Verdict::kValid);
  EXPECT_EQ(check_mod11(account("60"), {2, 3}), Verdict::kValid);
  EXPECT_EQ(check_mod11(account("61"), {2, 3}), Verdict::kWrongCheckDigit);
  EXPECT_EQ(check_mod11_no_rest_1(account("60"), {2, 3}),
            Verdict::kNotAnAccount);
  EXPECT_EQ(check_mod11_no_rest_1(account("61"), {2, 3}),
            Verdict::kNotAnAccount);
  EXPECT_EQ(check_mod11_no_rest_1(account("55"), {2, 3}),
            Verdict::kWrongCheckDigit);
}

TEST(CheckSteps, ShiftedLeftFillsZerosOnTheRight) {
  EXPECT_EQ(shifted_left(account("12345678"), 2).text(), "1234567800");
  EXPECT_EQ(shifted_left(account("9123456789"), 3).text(), "3456789000");
  EXPECT_EQ(shifted_left(account("9123456789"), 0).text(), "9123456789");
}

TEST(CheckSteps, RestFromModulusAndSignificantDigits) {
  // 3*2 = 6: modulus 7 gives 1, modulus 9 gives 3, modulus 10 gives 4.
  EXPECT_EQ(check_rest_from_modulus(account("31"), 7, {2}),
            Verdict::kValid);
  EXPECT_EQ(check_rest_from_modulus(account("33"), 9, {2}),
            Verdict::kValid);
  EXPECT_EQ(check_rest_from_modulus(account("34"), 10, {2}),
            Verdict::kValid);
  EXPECT_EQ(check_rest_from_modulus(account("34"), 7, {2}),
            Verdict::kWrongCheckDigit);
  // 7*2 = 14, no rest / 7: check digit 0, not 7.
  EXPECT_EQ(check_rest_from_modulus(account("70"), 7, {2}),
            Verdict::kValid);
  EXPECT_EQ(check_rest_from_modulus(account("77"), 7, {2}),
            Verdict::kWrongCheckDigit);
  // Cross sums and a check digit elsewhere: 8*2 = 16 counts 7 and 9*1 = 9,
  // 16 / 7 leaves 2: 5 in position 8 (positions 6-7 weighed).
  EXPECT_EQ(check_rest_from_modulus(account("0000089500"), 7, {1, 2},
                                    Products::kCrossSum, 6, 7, 8),
            Verdict::kValid);
  EXPECT_EQ(significant_digits(account("0")), 0);
  EXPECT_EQ(significant_digits(account("0000000007")), 1);
  EXPECT_EQ(significant_digits(account("0012345678")), 8);
  EXPECT_EQ(significant_digits(account("9123456789")), 10);
}

// Sums over a row of digits longer than an account.
TEST(CheckSteps, WeightedSumOfALongerRow) {
  // Fifteen digits: the weights run on past the tenth from the right.
  // 549957000000502 with 2, 1 and cross sums: 1+4+9+9+1+7+0+0+0+0+0+0+1+0+4
  // = 36.
  EXPECT_EQ(weighted_sum_of("549957000000502", {2, 1}, Products::kCrossSum),
            36);
  EXPECT_EQ(weighted_sum_of("549957000000502", {2, 1}), 10 + 4 + 18 + 9 +
                                                            10 + 7 + 10 + 4);
  EXPECT_EQ(weighted_sum_of("99", {3, 7}, Products::kOnesDigit), 7 + 3);
  EXPECT_EQ(weighted_sum_of("", {2, 1}), 0);
}

}  // namespace
}  // namespace blz::checkdigit
