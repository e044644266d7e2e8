// Check-digit methods 00 to 49 (see method_table.h).
//
// Unless a method says otherwise the account has ten positions, counted
// from the left after padding with zeros, the check digit is position 10 and
// the weights run from the right starting at position 9.
#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"

namespace blz::checkdigit {
namespace {

using P = Products;

Verdict method_00(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1}, P::kCrossSum);
}

Verdict method_01(const Account& a, std::string_view) {
  return check_mod10(a, {3, 7, 1});
}

Verdict method_02(const Account& a, std::string_view) {
  return check_mod11_no_rest_1(a, {2, 3, 4, 5, 6, 7, 8, 9, 2});
}

Verdict method_03(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1});
}

Verdict method_04(const Account& a, std::string_view) {
  return check_mod11_no_rest_1(a, {2, 3, 4, 5, 6, 7});
}

Verdict method_05(const Account& a, std::string_view) {
  return check_mod10(a, {7, 3, 1});
}

Verdict method_06(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7});
}

Verdict method_07(const Account& a, std::string_view) {
  return check_mod11_no_rest_1(a, {2, 3, 4, 5, 6, 7, 8, 9, 10});
}

// Accounts below 60 000 carry no check digit.
Verdict method_08(const Account& a, std::string_view sort_code) {
  if (a.value() < 60000) return Verdict::kNotCheckable;
  return check_as("00", a, sort_code);
}

Verdict no_check(const Account&, std::string_view) {
  return Verdict::kNotCheckable;
}

Verdict method_10(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8, 9, 10});
}

// As 06, but where 11 - rest is 10 the check digit is 9.
Verdict method_11(const Account& a, std::string_view) {
  const int rest = weighted_sum(a, 1, 9, {2, 3, 4, 5, 6, 7, 8, 9, 10}) % 11;
  return compare_digit(a, rest == 0 ? 0 : rest == 1 ? 9 : 11 - rest);
}

// Base number at positions 2-7, check digit 8, sub-account 9-10. An omitted
// sub-account "00" is tried as well: the number moved two places left.
Verdict method_13(const Account& a, std::string_view) {
  const Verdict first = check_mod10(a, {2, 1}, P::kCrossSum, 2, 7, 8);
  if (first == Verdict::kValid) return first;
  return check_mod10(shifted_left(a, 2), {2, 1}, P::kCrossSum, 2, 7, 8);
}

// Positions 2-3 are the kind of account and stay out of the sum.
Verdict method_14(const Account& a, std::string_view) {
  return check_mod11_no_rest_1(a, {2, 3, 4, 5, 6, 7}, 4, 9);
}

Verdict method_15(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5}, 6, 9);
}

// 16's rule over positions `first` to `last` (weights 2 to 7 from the
// right), the check digit just right of them: as 06, but a rest of 1 makes
// the account right when the check digit equals the digit before it, and
// wrong otherwise. Method 23 spells the rest of 1 out that way, as "the two
// digits must be the same"; 16's own text ("right whatever the result when
// they are the same") leaves open whether 06's check digit 0 also counts,
// and 23's table decides it: it does not.
Verdict check_like_16(const Account& a, int first, int last) {
  const int sum = weighted_sum(a, first, last, {2, 3, 4, 5, 6, 7});
  const int check = last + 1;
  if (sum % 11 == 1) {
    return a.at(last) == a.at(check) ? Verdict::kValid
                                     : Verdict::kWrongCheckDigit;
  }
  return compare_digit(a, mod11_check_digit(sum), check);
}

Verdict method_16(const Account& a, std::string_view) {
  return check_like_16(a, 1, 9);
}

// KSSSSSSPUU: the base number S (positions 2-7) weighed 1, 2, 1, 2, 1, 2
// from the left with cross sums, less 1, modulus 11 taken from 10; the check
// digit is position 8.
Verdict method_17(const Account& a, std::string_view) {
  const int sum = weighted_sum(a, 2, 7, {2, 1}, P::kCrossSum) - 1;
  const int rest = (sum % 11 + 11) % 11;
  return compare_digit(a, rest == 0 ? 0 : 10 - rest, 8);
}

Verdict method_18(const Account& a, std::string_view) {
  return check_mod10(a, {3, 9, 7, 1});
}

Verdict method_19(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8, 9, 1});
}

Verdict method_20(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8, 9, 3});
}

// As 00, but the sum is reduced to one digit by repeated cross sums, and the
// check digit is 10 less that digit.
Verdict method_21(const Account& a, std::string_view) {
  int sum = weighted_sum(a, 1, 9, {2, 1}, P::kCrossSum);
  while (sum > 9) sum = cross_sum(sum);
  return compare_digit(a, (10 - sum) % 10);
}

Verdict method_22(const Account& a, std::string_view) {
  return check_mod10(a, {3, 1}, P::kOnesDigit);
}

// 16's rule on positions 1-6, the check digit at 7; 8-10 are not checked.
Verdict method_23(const Account& a, std::string_view) {
  return check_like_16(a, 1, 6);
}

// From the first digit that is not 0 up to position 9, each digit is
// multiplied by 1, 2, 3, 1, ... from the left, the weight added, and the
// rests of those by 11 summed; the last digit of the sum is the check digit.
// A 3, 4, 5 or 6 at position 1 counts as 0; a 9 there makes positions 1-3
// count as 0.
Verdict method_24(const Account& a, std::string_view) {
  Account counted = a;
  if (a.at(1) >= 3 && a.at(1) <= 6) counted.set(1, 0);
  if (a.at(1) == 9) {
    for (int p = 1; p <= 3; ++p) counted.set(p, 0);
  }
  int p = 1;
  while (p <= 9 && counted.at(p) == 0) ++p;
  int sum = 0;
  for (int weight = 1; p <= 9; ++p, weight = weight % 3 + 1) {
    sum += (counted.at(p) * weight + weight) % 11;
  }
  return compare_digit(a, sum % 10);
}

// Positions 2-9 weighed 9 down to 2; position 2 is the kind of business. A
// rest of 1 gives the check digit 0, which only kinds 8 and 9 may carry:
// for the others such a number is no account.
Verdict method_25(const Account& a, std::string_view) {
  const int sum = weighted_sum(a, 2, 9, {2, 3, 4, 5, 6, 7, 8, 9});
  if (sum % 11 == 1 && a.at(2) != 8 && a.at(2) != 9) {
    return Verdict::kNotAnAccount;
  }
  return compare_digit(a, mod11_check_digit(sum));
}

// Positions 1-7 as 06, the check digit at 8, a sub-account at 9-10. A
// number whose positions 1 and 2 are 0 was written without its sub-account
// and is moved two places left first.
Verdict method_26(const Account& a, std::string_view) {
  const Account placed =
      a.at(1) == 0 && a.at(2) == 0 ? shifted_left(a, 2) : a;
  return check_mod11(placed, {2, 3, 4, 5, 6, 7}, 1, 7, 8);
}

// Accounts 1 to 999 999 999 as 00, from 1 000 000 000 by the iterated
// transformation, which 29 describes in full.
Verdict method_27(const Account& a, std::string_view sort_code) {
  if (a.zero()) return Verdict::kNotAnAccount;
  return check_as(a.at(1) == 0 ? "00" : "29", a, sort_code);
}

Verdict method_28(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8}, 1, 7, 8);
}

// Iterated transformation: each of positions 1-9 is translated by the row
// of the table that its place from the right gives (9 row 1, 8 row 2, 7
// row 3, 6 row 4, 5 row 1 again, ...); the translated digits are added and
// taken modulus 10 as in 01.
Verdict method_29(const Account& a, std::string_view) {
  static constexpr int kRows[4][10] = {
      {0, 1, 5, 9, 3, 7, 4, 8, 2, 6},
      {0, 1, 7, 6, 9, 8, 3, 2, 5, 4},
      {0, 1, 8, 4, 6, 2, 9, 5, 7, 3},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
  };
  int sum = 0;
  for (int p = 9, row = 0; p >= 1; --p, row = (row + 1) % 4) {
    sum += kRows[row][a.at(p)];
  }
  return compare_digit(a, mod10_check_digit(sum));
}

// Weights 2, 0, 0, 0, 0, 1, 2, 1, 2 from the left, products whole.
Verdict method_30(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1, 2, 1, 0, 0, 0, 0, 2});
}

// Weights 9 down to 1 from the right; the rest by 11 is the check digit
// itself. A rest of 10 admits no check digit.
Verdict method_31(const Account& a, std::string_view) {
  const int rest = weighted_sum(a, 1, 9, {9, 8, 7, 6, 5, 4, 3, 2, 1}) % 11;
  if (rest == 10) return Verdict::kNotAnAccount;
  return compare_digit(a, rest);
}

Verdict method_32(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
}

Verdict method_33(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6}, 5, 9);
}

// 28 with other weights: positions 1-7, the check digit at 8.
Verdict method_34(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10, 9, 7}, 1, 7, 8);
}

// The rest by 11 is the check digit; a rest of 10 makes the account right
// when positions 9 and 10 are the same digit.
Verdict method_35(const Account& a, std::string_view) {
  const int rest = weighted_sum(a, 1, 9, {2, 3, 4, 5, 6, 7, 8, 9, 10}) % 11;
  if (rest == 10) {
    return a.at(9) == a.at(10) ? Verdict::kValid : Verdict::kWrongCheckDigit;
  }
  return compare_digit(a, rest);
}

Verdict method_36(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5}, 6, 9);
}

Verdict method_37(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10}, 5, 9);
}

Verdict method_38(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10, 9}, 4, 9);
}

Verdict method_39(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10, 9, 7}, 3, 9);
}

Verdict method_40(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10, 9, 7, 3, 6});
}

// As 00; where position 4 is a 9, positions 1-3 stay out of the sum.
Verdict method_41(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1}, P::kCrossSum, a.at(4) == 9 ? 4 : 1);
}

Verdict method_42(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8, 9}, 2, 9);
}

Verdict method_43(const Account& a, std::string_view) {
  return check_mod10(a, {1, 2, 3, 4, 5, 6, 7, 8, 9});
}

// 33 with the weights 2, 4, 8, 5, 10 on positions 5-9.
Verdict method_44(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10}, 5, 9);
}

// As 00, except that numbers with a 0 at position 1, a 1 at position 5 or
// 48 at positions 1-2 carry no check digit.
Verdict method_45(const Account& a, std::string_view sort_code) {
  if (a.at(1) == 0 || a.at(5) == 1 || (a.at(1) == 4 && a.at(2) == 8)) {
    return Verdict::kNotCheckable;
  }
  return check_as("00", a, sort_code);
}

Verdict method_46(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6}, 3, 7, 8);
}

Verdict method_47(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6}, 4, 8, 9);
}

Verdict method_48(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 3, 8, 9);
}

// 00, and where that finds a wrong check digit, 01.
Verdict method_49(const Account& a, std::string_view sort_code) {
  const Verdict first = check_as("00", a, sort_code);
  if (first != Verdict::kWrongCheckDigit) return first;
  return check_as("01", a, sort_code);
}

constexpr Method kMethods[] = {
    {"00", &method_00}, {"01", &method_01}, {"02", &method_02},
    {"03", &method_03}, {"04", &method_04}, {"05", &method_05},
    {"06", &method_06}, {"07", &method_07}, {"08", &method_08},
    {"09", &no_check},  {"10", &method_10}, {"11", &method_11},
    {"12", &no_check},  {"13", &method_13}, {"14", &method_14},
    {"15", &method_15}, {"16", &method_16}, {"17", &method_17},
    {"18", &method_18}, {"19", &method_19}, {"20", &method_20},
    {"21", &method_21}, {"22", &method_22}, {"23", &method_23},
    {"24", &method_24}, {"25", &method_25}, {"26", &method_26},
    {"27", &method_27}, {"28", &method_28}, {"29", &method_29},
    {"30", &method_30}, {"31", &method_31}, {"32", &method_32},
    {"33", &method_33}, {"34", &method_34}, {"35", &method_35},
    {"36", &method_36}, {"37", &method_37}, {"38", &method_38},
    {"39", &method_39}, {"40", &method_40}, {"41", &method_41},
    {"42", &method_42}, {"43", &method_43}, {"44", &method_44},
    {"45", &method_45}, {"46", &method_46}, {"47", &method_47},
    {"48", &method_48}, {"49", &method_49},
};

}  // namespace

std::span<const Method> methods_00_to_49() { return kMethods; }

}  // namespace blz::checkdigit
