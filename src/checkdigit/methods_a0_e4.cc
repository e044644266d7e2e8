// Check-digit methods A0 to E4 (see method_table.h).
//
// Unless a method says otherwise the account has ten positions, counted
// from the left after padding with zeros, the check digit is position 10 and
// the weights run from the right starting at position 9. Most of these
// methods are variants: they check by earlier methods in turn, or pick one
// by a digit or a range of the account.
//
// Where a variant names accounts as wrong, they are wrong by that variant:
// a later variant may still find them right, and the method then answers
// valid. Where a range "has method 09" (no check, every number right), the
// method answers as 09 does: kNotCheckable.
#include <iterator>
#include <vector>

#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"
#include "checkdigit/methods_a0_e4_parts.h"

namespace blz::checkdigit {
namespace a0_e4 {

Verdict in_turn(const Account& a, std::string_view sort_code,
                std::initializer_list<std::string_view> codes) {
  Verdict v = Verdict::kNotCheckable;
  for (std::string_view code : codes) {
    v = check_as(code, a, sort_code);
    if (!failed(v)) return v;
  }
  return v;
}

}  // namespace a0_e4

namespace {

using namespace a0_e4;
using P = Products;

// Weights 2, 4, 8, 5, 10 on positions 5-9, as 06. Numbers whose positions
// 1-7 are 0 (up to three digits) carry no check digit and count as right:
// like every number a method leaves unchecked, they answer kNotCheckable.
Verdict method_A0(const Account& a, std::string_view) {
  if (a.value(1, 7) == 0) return Verdict::kNotCheckable;
  return check_mod11(a, {2, 4, 8, 5, 10}, 5, 9);
}

// 00 on positions 3-9 (positions 1 and 2 weigh 0). Only accounts of 8 or 10
// digits exist.
Verdict method_A1(const Account& a, std::string_view) {
  const int length = significant_digits(a);
  if (length != 8 && length != 10) return Verdict::kNotAnAccount;
  return check_mod10(a, {2, 1}, P::kCrossSum, 3, 9);
}

Verdict method_A2(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "04"});
}

Verdict method_A3(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "10"});
}

// Variant 1: positions 4-9 as 06; variant 2: the same positions modulus 7;
// variant 3: positions 5-9 as 06; variant 4: method 93. Accounts with 99 at
// positions 3-4 take variants 3 and 4, all others 1, 2 and 4.
Verdict method_A4(const Account& a, std::string_view sort_code) {
  if (a.at(3) == 9 && a.at(4) == 9) {
    const Verdict v3 = check_mod11(a, {2, 3, 4, 5, 6}, 5, 9);
    if (!failed(v3)) return v3;
  } else {
    const Verdict v1 = check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
    if (!failed(v1)) return v1;
    const Verdict v2 =
        check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6, 7}, P::kWhole, 4, 9);
    if (!failed(v2)) return v2;
  }
  return check_as("93", a, sort_code);
}

// 00, then 10; but a ten-digit account beginning with 9 that fails 00 is
// wrong.
Verdict method_A5(const Account& a, std::string_view sort_code) {
  const Verdict v1 = check_as("00", a, sort_code);
  if (!failed(v1)) return v1;
  if (a.at(1) == 9) return v1;
  return check_as("10", a, sort_code);
}

// 00 where position 2 is an 8, 01 for all other accounts.
Verdict method_A6(const Account& a, std::string_view sort_code) {
  return check_as(a.at(2) == 8 ? "00" : "01", a, sort_code);
}

Verdict method_A7(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"00", "03"});
}

// Positions 4-9 as 06, then as 00. Ledger accounts (a 9 at position 3) are
// checked as the exception of method 51 for them, which 51 itself applies
// to every account with a 9 there.
Verdict method_A8(const Account& a, std::string_view sort_code) {
  if (a.at(3) == 9) return check_as("51", a, sort_code);
  const Verdict v1 = check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
  if (!failed(v1)) return v1;
  return check_mod10(a, {2, 1}, P::kCrossSum, 4, 9);
}

Verdict method_A9(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"01", "06"});
}

// Only ten-digit accounts that do not begin with 8 exist. Position 8 picks
// the variant: 1, 2, 3 or 6 no check (09), any other digit 06.
Verdict method_B0(const Account& a, std::string_view sort_code) {
  if (significant_digits(a) != 10 || a.at(1) == 8) {
    return Verdict::kNotAnAccount;
  }
  switch (a.at(8)) {
    case 1:
    case 2:
    case 3:
    case 6: return check_as("09", a, sort_code);
    default: return check_as("06", a, sort_code);
  }
}

Verdict method_B1(const Account& a, std::string_view sort_code) {
  return in_turn(a, sort_code, {"05", "01", "00"});
}

// 02 where position 1 is 0 to 7, 00 where it is 8 or 9.
Verdict method_B2(const Account& a, std::string_view sort_code) {
  return check_as(a.at(1) <= 7 ? "02" : "00", a, sort_code);
}

// 32 where position 1 is 0 to 8, 06 where it is 9.
Verdict method_B3(const Account& a, std::string_view sort_code) {
  return check_as(a.at(1) <= 8 ? "32" : "06", a, sort_code);
}

// 00 where position 1 is 9, 02 where it is 0 to 8.
Verdict method_B4(const Account& a, std::string_view sort_code) {
  return check_as(a.at(1) == 9 ? "00" : "02", a, sort_code);
}

// Weights 7, 3, 1 with products whole (05), then 00; an account beginning
// with 8 or 9 that fails 05 is wrong.
Verdict method_B5(const Account& a, std::string_view sort_code) {
  const Verdict v1 = check_as("05", a, sort_code);
  if (!failed(v1) || a.at(1) >= 8) return v1;
  return check_as("00", a, sort_code);
}

// 20 for accounts beginning with 1-9 or with 02691-02699, 53 (which reads
// the sort code) for all others.
Verdict method_B6(const Account& a, std::string_view sort_code) {
  const bool by_20 = a.at(1) != 0 || between(a.value(1, 5), 2691, 2699);
  return check_as(by_20 ? "20" : "53", a, sort_code);
}

// 01 for the ranges 0001000000-0005999999 and 0700000000-0899999999; no
// check for all other accounts.
Verdict method_B7(const Account& a, std::string_view sort_code) {
  const std::uint64_t n = a.value();
  const bool checked =
      between(n, 1000000, 5999999) || between(n, 700000000, 899999999);
  return check_as(checked ? "01" : "09", a, sort_code);
}

// 20, then 29; an account that fails both carries no check digit when it
// is ten digits long and begins with 51-59 or 901-910, and is wrong
// otherwise.
Verdict method_B8(const Account& a, std::string_view sort_code) {
  const Verdict v = in_turn(a, sort_code, {"20", "29"});
  if (!failed(v)) return v;
  if (between(a.value(1, 2), 51, 59) || between(a.value(1, 3), 901, 910)) {
    return check_as("09", a, sort_code);
  }
  return v;
}

// Accounts with two leading zeros: each of positions 3-9 times its weight
// (1, 3, 2, 1, 3, 2, 1 from the right) plus the weight, the rests of those
// by 11 added; the ones digit of the sum is the check digit. Accounts with
// three leading zeros: positions 4-9 weighed 1 to 6 from the right, the
// rest of the sum by 11 is the check digit. Where the check digit does not
// match, the check digit plus 5 (less 10 from 10 on) is tried. Accounts
// with fewer or more leading zeros do not exist. A rest of 10 (three
// leading zeros) matches no digit, so only its second try, 5, can.
Verdict method_B9(const Account& a, std::string_view) {
  int check;
  switch (10 - significant_digits(a)) {
    case 2: {
      static constexpr int kWeights[] = {1, 3, 2};
      int sum = 0;
      for (int p = 9, i = 0; p >= 3; --p, ++i) {
        const int w = kWeights[i % 3];
        sum += (a.at(p) * w + w) % 11;
      }
      check = sum % 10;
      break;
    }
    case 3: check = weighted_sum(a, 4, 9, {1, 2, 3, 4, 5, 6}) % 11; break;
    default: return Verdict::kNotAnAccount;
  }
  if (a.at(10) == check) return Verdict::kValid;
  check += 5;
  if (check >= 10) check -= 10;
  return compare_digit(a, check);
}

constexpr Method kMethods[] = {
    {"A0", &method_A0}, {"A1", &method_A1}, {"A2", &method_A2},
    {"A3", &method_A3}, {"A4", &method_A4}, {"A5", &method_A5},
    {"A6", &method_A6}, {"A7", &method_A7}, {"A8", &method_A8},
    {"A9", &method_A9}, {"B0", &method_B0}, {"B1", &method_B1},
    {"B2", &method_B2}, {"B3", &method_B3}, {"B4", &method_B4},
    {"B5", &method_B5}, {"B6", &method_B6}, {"B7", &method_B7},
    {"B8", &method_B8}, {"B9", &method_B9},
};

}  // namespace

std::span<const Method> methods_a0_to_e4() {
  static const std::vector<Method> all = [] {
    std::vector<Method> methods(std::begin(kMethods), std::end(kMethods));
    for (const Method& m : a0_e4::methods_c0_to_e4()) methods.push_back(m);
    return methods;
  }();
  return all;
}

}  // namespace blz::checkdigit
