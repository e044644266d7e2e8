// Check-digit methods C0 to E4 (see method_table.h and methods_a0_e4.cc).
#include "checkdigit/check_steps.h"
#include "checkdigit/methods_a0_e4_parts.h"

namespace blz::checkdigit::a0_e4 {
namespace {

using P = Products;

// Method 00 over `constant` followed by positions `first` to 9 of the
// account; the check digit stays position 10.
Verdict check_00_behind(const Account& a, std::string_view constant,
                        int first) {
  char digits[20];  // a constant of up to 10 digits, then up to 9
  std::size_t n = constant.copy(digits, 10);
  for (int p = first; p <= 9; ++p) {
    digits[n++] = static_cast<char>('0' + a.at(p));
  }
  return compare_digit(
      a, mod10_check_digit(weighted_sum_of({digits, n}, {2, 1}, P::kCrossSum)));
}

// Accounts with two leading zeros by 52 (which reads the sort code), then
// by 20; all others by 20 alone.
Verdict method_C0(const Account& a, std::string_view sort_code) {
  if (significant_digits(a) == 8) return in_turn(a, sort_code, {"52", "20"});
  return check_as("20", a, sort_code);
}

// 17 for accounts that do not begin with 5. Those that do: positions 1-9
// weighed 1, 2, 1, 2, ... from the left (so 1 at position 9), cross sums of
// the products added, 1 taken off, the rest of that by 11 taken from 10; a
// rest of 0 gives 0.
Verdict method_C1(const Account& a, std::string_view sort_code) {
  if (a.at(1) != 5) return check_as("17", a, sort_code);
  const int rest = (weighted_sum(a, 1, 9, {1, 2}, P::kCrossSum) - 1) % 11;
  return compare_digit(a, rest == 0 ? 0 : 10 - rest);
}

Verdict method_C2(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"22", "00", "04"});
}

// 00 for accounts that do not begin with 9, 58 for those that do.
Verdict method_C3(const Account& a, std::string_view sort_code) {
  return check_as(a.at(1) != 9 ? "00" : "58", a, sort_code);
}

// 15 for accounts that do not begin with 9, 58 for those that do.
Verdict method_C4(const Account& a, std::string_view sort_code) {
  return check_as(a.at(1) != 9 ? "15" : "58", a, sort_code);
}

// The range of the account picks the method: 6 digits with 1-8 at
// position 5, and 9 digits with 1-8 at position 2, by 75; 10 digits
// beginning with 1, 4, 5, 6 or 9 by 29, with 3 by 00; 8 digits with 3, 4 or
// 5 at position 3, and 10 digits beginning with 70 or 85, no check. Any
// other account does not exist.
Verdict method_C5(const Account& a, std::string_view sort_code) {
  switch (significant_digits(a)) {
    case 6:
      if (between(a.at(5), 1, 8)) return check_as("75", a, sort_code);
      break;
    case 8:
      if (between(a.at(3), 3, 5)) return check_as("09", a, sort_code);
      break;
    case 9:
      if (between(a.at(2), 1, 8)) return check_as("75", a, sort_code);
      break;
    case 10:
      switch (a.at(1)) {
        case 1:
        case 4:
        case 5:
        case 6:
        case 9: return check_as("29", a, sort_code);
        case 3: return check_as("00", a, sort_code);
        case 7:
          if (a.at(2) == 0) return check_as("09", a, sort_code);
          break;
        case 8:
          if (a.at(2) == 5) return check_as("09", a, sort_code);
          break;
      }
      break;
  }
  return Verdict::kNotAnAccount;
}

// 00 over a constant, chosen by position 1, followed by positions 2-9.
Verdict method_C6(const Account& a, std::string_view) {
  static constexpr std::string_view kConstants[] = {
      "4451970", "4451981", "4451992", "4451993", "4344992",
      "4344990", "4344991", "5499570", "4451994", "5499579",
  };
  return check_00_behind(a, kConstants[a.at(1)], 2);
}

Verdict method_C7(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"63", "06"});
}

// 00, 04, 07; 04's rest of 1 (no check digit) goes on to 07 as a wrong
// check digit does.
Verdict method_C8(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "04", "07"});
}

Verdict method_C9(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "07"});
}

// No check for 5700000000-5799999999, 20 for all other accounts.
Verdict method_D0(const Account& a, std::string_view sort_code) {
  return check_as(a.value(1, 2) == 57 ? "09" : "20", a, sort_code);
}

// Accounts beginning with 8 do not exist; the others by 00 over 436338 and
// their first digit, followed by positions 2-9.
Verdict method_D1(const Account& a, std::string_view) {
  if (a.at(1) == 8) return Verdict::kNotAnAccount;
  const char constant[] = {
      '4', '3', '6', '3', '3', '8', static_cast<char>('0' + a.at(1))};
  return check_00_behind(a, {constant, sizeof constant}, 2);
}

Verdict method_D2(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"95", "00", "68"});
}

Verdict method_D3(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "27"});
}

// Accounts beginning with 0 do not exist; the others by 00 over 428259
// followed by positions 1-9.
Verdict method_D4(const Account& a, std::string_view) {
  if (a.at(1) == 0) return Verdict::kNotAnAccount;
  return check_00_behind(a, "428259", 1);
}

// Accounts with 99 at positions 3-4: positions 3-9 weighed 2 to 8, as 06.
// All others: positions 4-9 weighed 2 to 7, as 06; then modulus 7; then
// modulus 10 with the products whole.
Verdict method_D5(const Account& a, std::string_view) {
  if (a.at(3) == 9 && a.at(4) == 9) {
    return check_mod11(a, {2, 3, 4, 5, 6, 7, 8}, 3, 9);
  }
  const Verdict v2 = check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
  if (!failed(v2)) return v2;
  const Verdict v3 =
      check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6, 7}, P::kWhole, 4, 9);
  if (!failed(v3)) return v3;
  return check_mod10(a, {2, 3, 4, 5, 6, 7}, P::kWhole, 4, 9);
}

Verdict method_D6(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"07", "03", "00"});
}

// As 00 up to the sum, whose ones digit is the check digit itself.
Verdict method_D7(const Account& a, std::string_view) {
  return compare_digit(a, weighted_sum(a, 1, 9, {2, 1}, P::kCrossSum) % 10);
}

// 00 for ten-digit accounts, no check for 0010000000-0099999999; other
// accounts do not exist.
Verdict method_D8(const Account& a, std::string_view sort_code) {
  switch (significant_digits(a)) {
    case 10: return check_as("00", a, sort_code);
    case 8: return check_as("09", a, sort_code);
    default: return Verdict::kNotAnAccount;
  }
}

Verdict method_D9(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "10", "18"});
}

// As 00 with 7 added to the sum.
Verdict method_E0(const Account& a, std::string_view) {
  return compare_digit(
      a, mod10_check_digit(weighted_sum(a, 1, 9, {2, 1}, P::kCrossSum) + 7));
}

// Each of positions 1-9 counts as its character code (the digit plus 48),
// weighed 1, 2, 3, 4, 5, 6, 11, 10, 9 from the right; the rest of the sum by
// 11 is the check digit, and a rest of 10 admits none. The 48s add 48 times
// the sum of the weights (51). The bank's accounts have nine digits, but no
// rule is given for other lengths, and the eight- and ten-digit accounts
// named as wrong are wrong by their rest of 10 alone: the length is not
// checked.
Verdict method_E1(const Account& a, std::string_view) {
  static constexpr int kCodeOfZero = 48;
  static constexpr int kSumOfWeights = 1 + 2 + 3 + 4 + 5 + 6 + 11 + 10 + 9;
  const int sum = weighted_sum(a, 1, 9, {1, 2, 3, 4, 5, 6, 11, 10, 9}) +
                  kCodeOfZero * kSumOfWeights;
  const int rest = sum % 11;
  if (rest == 10) return Verdict::kNotAnAccount;
  return compare_digit(a, rest);
}

// Accounts beginning with 6 to 9 do not exist; the others by 00 over 438320
// and their first digit, followed by positions 2-9.
Verdict method_E2(const Account& a, std::string_view) {
  if (a.at(1) >= 6) return Verdict::kNotAnAccount;
  const char constant[] = {
      '4', '3', '8', '3', '2', '0', static_cast<char>('0' + a.at(1))};
  return check_00_behind(a, {constant, sizeof constant}, 2);
}

Verdict method_E3(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "21"});
}

Verdict method_E4(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"02", "00"});
}

constexpr Method kMethods[] = {
    {"C0", &method_C0}, {"C1", &method_C1}, {"C2", &method_C2},
    {"C3", &method_C3}, {"C4", &method_C4}, {"C5", &method_C5},
    {"C6", &method_C6}, {"C7", &method_C7}, {"C8", &method_C8},
    {"C9", &method_C9}, {"D0", &method_D0}, {"D1", &method_D1},
    {"D2", &method_D2}, {"D3", &method_D3}, {"D4", &method_D4},
    {"D5", &method_D5}, {"D6", &method_D6}, {"D7", &method_D7},
    {"D8", &method_D8}, {"D9", &method_D9}, {"E0", &method_E0},
    {"E1", &method_E1}, {"E2", &method_E2}, {"E3", &method_E3},
    {"E4", &method_E4},
};

}  // namespace

std::span<const Method> methods_c0_to_e4() { return kMethods; }

}  // namespace blz::checkdigit::a0_e4
