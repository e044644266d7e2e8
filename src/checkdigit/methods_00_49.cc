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
  return find_method("00")(a, sort_code);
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

// As 06; on a rest of 1 the account is also right whenever positions 9 and
// 10 are the same digit. The text leaves open what a rest of 1 gives when
// they differ: 06's check digit 0 still counts, so 06's answer is kept.
Verdict method_16(const Account& a, std::string_view) {
  const int sum = weighted_sum(a, 1, 9, {2, 3, 4, 5, 6, 7});
  if (sum % 11 == 1 && a.at(9) == a.at(10)) return Verdict::kValid;
  return compare_digit(a, mod11_check_digit(sum));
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

constexpr Method kMethods[] = {
    {"00", &method_00}, {"01", &method_01}, {"02", &method_02},
    {"03", &method_03}, {"04", &method_04}, {"05", &method_05},
    {"06", &method_06}, {"07", &method_07}, {"08", &method_08},
    {"09", &no_check},  {"10", &method_10}, {"11", &method_11},
    {"12", &no_check},  {"13", &method_13}, {"14", &method_14},
    {"15", &method_15}, {"16", &method_16}, {"17", &method_17},
    {"18", &method_18}, {"19", &method_19}, {"20", &method_20},
};

}  // namespace

std::span<const Method> methods_00_to_49() { return kMethods; }

}  // namespace blz::checkdigit
