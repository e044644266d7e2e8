// Check-digit methods 50 to 99 (see method_table.h): 50 to 74 here, 75 to
// 99 in methods_50_99_part2.cc.
#include <array>
#include <vector>

#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"
#include "checkdigit/methods_50_99_parts.h"

namespace blz::checkdigit {

Verdict ledger_account_of_51(const Account& a) {
  if (check_mod11(a, {2, 3, 4, 5, 6, 7, 8}, 3, 9) == Verdict::kValid) {
    return Verdict::kValid;
  }
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 9);
}

namespace {

constexpr Verdict kValid = Verdict::kValid;

// 50: the base number in positions 1-6, weighed 2..7 from the right, check
// digit in position 7, modulus 11 as 06; the sub-number in 8-10 is not
// weighed. Where a sub-number "000" was left off, the account failing the
// first check is checked again moved three places to the left. The move is
// made only when positions 1-3 are zeros: otherwise it would drop digits of
// the account, and such a number cannot have lost its sub-number.
Verdict method_50(const Account& a, std::string_view) {
  const Verdict first = check_mod11(a, {2, 3, 4, 5, 6, 7}, 1, 6, 7);
  if (first == kValid || a.value(1, 3) != 0) return first;
  return check_mod11(shifted_left(a, 3), {2, 3, 4, 5, 6, 7}, 1, 6, 7) ==
                 kValid
             ? kValid
             : first;
}

// 51: ledger accounts (9 in position 3) by their own rule; customer
// accounts by A (06 over 4-9), B (06 over 5-9), C (00 over 4-9) and D
// (modulus 7 over 5-9), each tried when the one before fails. A 7, 8 or 9
// in position 10 can never be a modulus 7 check digit: such a number that
// reaches D has a wrong check digit.
Verdict method_51(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  if (check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9) == kValid) return kValid;
  if (check_mod11(a, {2, 3, 4, 5, 6}, 5, 9) == kValid) return kValid;
  if (check_mod10(a, {2, 1}, Products::kCrossSum, 4, 9) == kValid) {
    return kValid;
  }
  return check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6}, Products::kWhole, 5,
                                 9);
}

// The account number of the old ESER system that methods 52 and 53 check:
// up to 12 digits from the left, with the place of its check digit.
struct EserNumber {
  std::array<int, 12> digits{};
  int size = 0;
  int check_index = 0;  // into digits

  void add(int digit) { digits[size++] = digit; }
};

// Appends positions `first`..10 of the account without their leading zeros.
void add_without_leading_zeros(EserNumber& number, const Account& a,
                               int first) {
  int p = first;
  while (p <= 10 && a.at(p) == 0) ++p;
  for (; p <= 10; ++p) number.add(a.at(p));
}

// Weighs the ESER number from the right by 2, 4, 8, 5, 10, 9, 7, 3, 6, 1, 2,
// 4, its check digit counting 0, and finds the factor of the weight over
// the check digit that, added to the rest of the sum / 11, leaves a rest of
// 10: that factor is the check digit. A factor of 10 is no digit: such a
// number is no account.
Verdict check_eser(const EserNumber& number) {
  static constexpr std::array<int, 12> kWeights = {2, 4, 8, 5,  10, 9,
                                                   7, 3, 6, 1, 2, 4};
  int sum = 0;
  int check_weight = 0;
  for (int i = 0; i < number.size; ++i) {
    const int weight = kWeights[number.size - 1 - i];
    if (i == number.check_index) {
      check_weight = weight;
    } else {
      sum += number.digits[i] * weight;
    }
  }
  const int rest = sum % 11;
  for (int factor = 0; factor <= 9; ++factor) {
    if ((rest + factor * check_weight) % 11 == 10) {
      return number.digits[number.check_index] == factor
                 ? Verdict::kValid
                 : Verdict::kWrongCheckDigit;
    }
  }
  return Verdict::kNotAnAccount;
}

// Digit `index` (0-based) of the sort code, or -1 when it is no digit.
int sort_code_digit(std::string_view sort_code, std::size_t index) {
  if (index >= sort_code.size()) return -1;
  const char c = sort_code[index];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// 52: an account of up to eight digits (positions 3-10: X P and six more)
// at the bank XXX5XXXX is checked as its ESER number: positions 5-8 of the
// sort code, X, P, then the six digits without their leading zeros.
// Ten-digit accounts beginning with 9 follow method 20; other ten- and
// nine-digit numbers have no ESER form and are no accounts of the bank.
// Without a sort code of digits the ESER number cannot be formed: not
// checkable.
Verdict method_52(const Account& a, std::string_view sort_code) {
  if (a.at(1) == 9) return check_as("20", a, sort_code);
  if (a.at(1) != 0 || a.at(2) != 0) return Verdict::kNotAnAccount;
  EserNumber number;
  for (std::size_t i = 4; i < 8; ++i) {
    const int digit = sort_code_digit(sort_code, i);
    if (digit < 0) return Verdict::kNotCheckable;
    number.add(digit);
  }
  number.add(a.at(3));
  number.check_index = number.size;
  number.add(a.at(4));
  add_without_leading_zeros(number, a, 5);
  return check_eser(number);
}

// 53: as 52 for an account of up to nine digits (positions 2-10: X T P and
// six more); its ESER number is positions 5 and 6 of the sort code, T in
// place of position 7, position 8, then X, P and the six digits without
// their leading zeros.
Verdict method_53(const Account& a, std::string_view sort_code) {
  if (a.at(1) == 9) return check_as("20", a, sort_code);
  if (a.at(1) != 0) return Verdict::kNotAnAccount;
  const int code_5 = sort_code_digit(sort_code, 4);
  const int code_6 = sort_code_digit(sort_code, 5);
  const int code_8 = sort_code_digit(sort_code, 7);
  if (code_5 < 0 || code_6 < 0 || code_8 < 0) return Verdict::kNotCheckable;
  EserNumber number;
  number.add(code_5);
  number.add(code_6);
  number.add(a.at(3));
  number.add(code_8);
  number.add(a.at(2));
  number.check_index = number.size;
  number.add(a.at(4));
  add_without_leading_zeros(number, a, 5);
  return check_eser(number);
}

// 54: positions 1-2 are always 49; positions 3-9 weighed 2, 3, 4, 5, 6, 7,
// 2 from the right, the rest / 11 taken from 11. A rest of 0 or 1 gives a
// two-digit check digit: no account.
Verdict method_54(const Account& a, std::string_view) {
  if (a.at(1) != 4 || a.at(2) != 9) return Verdict::kNotAnAccount;
  const int rest = weighted_sum(a, 3, 9, {2, 3, 4, 5, 6, 7, 2}) % 11;
  if (rest <= 1) return Verdict::kNotAnAccount;
  return compare_digit(a, 11 - rest);
}

// 55: as 06 with the weights 2, 3, 4, 5, 6, 7, 8, 7, 8.
Verdict method_55(const Account& a, std::string_view) {
  return check_mod11(a, {2, 3, 4, 5, 6, 7, 8, 7, 8});
}

// 56: positions 1-9 weighed 2, 3, 4, 5, 6, 7, 2, 3, 4, the rest / 11 taken
// from 11. A result of 10 or 11 is no check digit (no account), except in a
// ten-digit account beginning with 9, where 10 gives 7 and 11 gives 8.
Verdict method_56(const Account& a, std::string_view) {
  const int result = 11 - weighted_sum(a, 1, 9, {2, 3, 4, 5, 6, 7}) % 11;
  if (result < 10) return compare_digit(a, result);
  if (a.at(1) != 9) return Verdict::kNotAnAccount;
  return compare_digit(a, result == 10 ? 7 : 8);
}

// 57: the first two digits choose the rule. Accounts beginning with 00 are
// always wrong: ruled out, no check digit is computed.
enum class Rule57 { kVariant1, kVariant2, kNoCheck, kDateLike };

Rule57 rule_57(int leading) {
  switch (leading) {
    case 51: case 55: case 61: case 64: case 65: case 66: case 70: case 88:
    case 94: case 95:
      return Rule57::kVariant1;
    case 40: case 50: case 91: case 99:
      return Rule57::kNoCheck;
    case 52: case 53: case 54: case 62: case 63: case 67: case 68: case 69:
    case 71: case 72: case 89: case 90: case 92: case 93: case 96: case 97:
    case 98:
      return Rule57::kVariant2;
    default:
      break;
  }
  if (leading >= 73 && leading <= 82) return Rule57::kVariant1;
  if (leading <= 31) return Rule57::kDateLike;
  return Rule57::kVariant2;  // 32-39, 41-49, 56-60, 83-87
}

Verdict method_57(const Account& a, std::string_view) {
  const int leading = static_cast<int>(a.value(1, 2));
  if (leading == 0) return Verdict::kNotAnAccount;
  switch (rule_57(leading)) {
    case Rule57::kVariant1:
      // 777777... and 888888... are right without a check (as method 09).
      if (a.value(1, 6) == 777777 || a.value(1, 6) == 888888) {
        return Verdict::kNotCheckable;
      }
      // Positions 1-9 weighed 1, 2, 1, ... from the left, as 00.
      return check_mod10(a, {1, 2}, Products::kCrossSum, 1, 9);
    case Rule57::kVariant2:
      // Positions 1, 2 and 4-10 weighed 1, 2, 1, ... from the left, as 00;
      // the check digit is position 3.
      return check_mod10(a, {1, 2, 1, 2, 1, 2, 1, 0, 2, 1},
                         Products::kCrossSum, 1, 10, 3);
    case Rule57::kNoCheck:
      return Verdict::kNotCheckable;
    case Rule57::kDateLike: {
      // No check digit: positions 3-4 always lie between 01 and 12 and
      // positions 7-9 below 500; 0185125434 is right all the same.
      if (a.value() == 185125434) return kValid;
      const auto month = a.value(3, 4);
      const bool fits = month >= 1 && month <= 12 && a.value(7, 9) < 500;
      return fits ? kValid : Verdict::kNotAnAccount;
    }
  }
  return Verdict::kNotAnAccount;
}

// 58: an account of at least six digits; positions 5-9 weighed 2..6, then
// as 02 (a rest of 1 leaves no check digit).
Verdict method_58(const Account& a, std::string_view) {
  if (significant_digits(a) < 6) return Verdict::kNotAnAccount;
  return check_mod11_no_rest_1(a, {2, 3, 4, 5, 6}, 5, 9);
}

// 59: as 00; accounts of fewer than nine digits are not checked and count
// as right.
Verdict method_59(const Account& a, std::string_view sort_code) {
  if (significant_digits(a) < 9) return Verdict::kNotCheckable;
  return check_as("00", a, sort_code);
}

// 60: as 00 over the base number in positions 3-9; the sub-account in 1-2
// is not weighed.
Verdict method_60(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1}, Products::kCrossSum, 3, 9);
}

// 61 and 65: as 00 over positions 1-7, check digit in position 8. Where
// position 9 holds `kind_digit` (8 for 61, 9 for 65), positions 9 and 10
// are weighed too, going on with 1, 2 after position 7's 2.
Verdict check_61_65(const Account& a, int kind_digit) {
  if (a.at(9) == kind_digit) {
    return check_mod10(a, {2, 1, 0, 2, 1, 2, 1, 2, 1, 2}, Products::kCrossSum,
                       1, 10, 8);
  }
  return check_mod10(a, {2, 1}, Products::kCrossSum, 1, 7, 8);
}

Verdict method_61(const Account& a, std::string_view) {
  return check_61_65(a, 8);
}

// 62: as 00 over positions 3-7, check digit in position 8; positions 1-2
// and 9-10 are not weighed.
Verdict method_62(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1}, Products::kCrossSum, 3, 7, 8);
}

// 63: position 1 is no part of the account and must be 0 (otherwise no
// account); as 00 over the base number in 2-7, check digit in 8, the
// sub-account in 9-10 not weighed. Where the sub-account "00" was left off
// the number begins with 000 and stands two places to the right: base
// number in 4-9, check digit in 10. A number beginning with 000 is read
// that way, as the text's example shows.
Verdict method_63(const Account& a, std::string_view) {
  if (a.at(1) != 0) return Verdict::kNotAnAccount;
  if (a.value(1, 3) == 0) {
    return check_mod10(a, {2, 1}, Products::kCrossSum, 4, 9, 10);
  }
  return check_mod10(a, {2, 1}, Products::kCrossSum, 2, 7, 8);
}

// 64: positions 1-6 weighed 9, 10, 5, 8, 4, 2 from the left, as 06, check
// digit in position 7.
Verdict method_64(const Account& a, std::string_view) {
  return check_mod11(a, {2, 4, 8, 5, 10, 9}, 1, 6, 7);
}

Verdict method_65(const Account& a, std::string_view) {
  return check_61_65(a, 9);
}

// 66: position 1 must be 0 (otherwise no account); a 9 in position 2 means
// no check (as 09). Positions 2 and 5-9 weighed 7 and 6, 5, 4, 3, 2 (the
// sub-account in 3-4 counts 0); a rest / 11 of 0 gives 1, of 1 gives 0,
// any other is taken from 11.
Verdict method_66(const Account& a, std::string_view) {
  if (a.at(1) != 0) return Verdict::kNotAnAccount;
  if (a.at(2) == 9) return Verdict::kNotCheckable;
  const int rest = weighted_sum(a, 2, 9, {2, 3, 4, 5, 6, 0, 0, 7}) % 11;
  const int check_digit = rest == 0 ? 1 : rest == 1 ? 0 : 11 - rest;
  return compare_digit(a, check_digit);
}

// 67: as 00 over positions 1-7, check digit in position 8; the sub-account
// in 9-10 is not weighed.
Verdict method_67(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1}, Products::kCrossSum, 1, 7, 8);
}

// 68: accounts of six to ten digits (shorter ones are no accounts). Ten
// digits: position 4 must be 9 (otherwise no account), as 00 over 4-9.
// Nine digits from 400000000 to 499999999 carry no check digit. Six to
// nine digits: as 00 over 1-9, failing that with positions 3 and 4 left
// out (the text counts from the right: its positions 7 and 8).
Verdict method_68(const Account& a, std::string_view) {
  const int length = significant_digits(a);
  if (length < 6) return Verdict::kNotAnAccount;
  if (length == 10) {
    if (a.at(4) != 9) return Verdict::kNotAnAccount;
    return check_mod10(a, {2, 1}, Products::kCrossSum, 4, 9);
  }
  if (length == 9 && a.at(2) == 4) return Verdict::kNotCheckable;
  if (check_mod10(a, {2, 1}, Products::kCrossSum, 1, 9) == kValid) {
    return kValid;
  }
  return check_mod10(a, {2, 1, 2, 1, 2, 0, 0, 1, 2}, Products::kCrossSum, 1,
                     9);
}

// 69: 9300000000 to 9399999999 carry no check digit. 9700000000 to
// 9799999999 are checked by variant 2 only; all others by variant 1
// (method 28), failing that by variant 2: positions 1-9 translated by the
// row of the table that each position's place from the right chooses (1,
// 2, 3, 4, 1, ...), the ones digit of the sum taken from 10.
Verdict method_69(const Account& a, std::string_view sort_code) {
  static constexpr int kRows[4][10] = {
      {0, 1, 5, 9, 3, 7, 4, 8, 2, 6},
      {0, 1, 7, 6, 9, 8, 3, 2, 5, 4},
      {0, 1, 8, 4, 6, 2, 9, 5, 7, 3},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
  };
  const auto leading = a.value(1, 2);
  if (leading == 93) return Verdict::kNotCheckable;
  if (leading != 97 && check_as("28", a, sort_code) == kValid) return kValid;
  int sum = 0;
  for (int p = 9; p >= 1; --p) sum += kRows[(9 - p) % 4][a.at(p)];
  return compare_digit(a, mod10_check_digit(sum));
}

// 70: as 06 over positions 1-9; where position 4 is 5 or positions 4-5 are
// 69, positions 1-3 are left out.
Verdict method_70(const Account& a, std::string_view) {
  if (a.at(4) == 5 || a.value(4, 5) == 69) {
    return check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
  }
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 1, 9);
}

// 71: positions 2-7 weighed 6, 5, 4, 3, 2, 1 from the left, the rest / 11
// taken from 11; a rest of 0 gives 0, a rest of 1 gives the 1 of 10.
Verdict method_71(const Account& a, std::string_view) {
  const int rest = weighted_sum(a, 2, 7, {1, 2, 3, 4, 5, 6}) % 11;
  return compare_digit(a, rest <= 1 ? rest : 11 - rest);
}

// 72: as 00 over the customer number in positions 4-9; sub-account (1-2)
// and kind (3) are not weighed.
Verdict method_72(const Account& a, std::string_view) {
  return check_mod10(a, {2, 1}, Products::kCrossSum, 4, 9);
}

// 73: ledger accounts as in 51; others as 00 over 4-9, failing that over
// 5-9, failing that the same cross sums modulus 7.
Verdict method_73(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  if (check_mod10(a, {2, 1}, Products::kCrossSum, 4, 9) == kValid) {
    return kValid;
  }
  if (check_mod10(a, {2, 1}, Products::kCrossSum, 5, 9) == kValid) {
    return kValid;
  }
  return check_rest_from_modulus(a, 7, {2, 1}, Products::kCrossSum, 5, 9);
}

// 74: accounts of two to ten digits (one digit is no account). Variant 1
// as 00; a six-digit account failing it may instead carry the distance of
// the sum to the next half-decade (the next number ending in 5, the sum
// itself when it ends in 5): 21 gives 4. Failing variant 1, variant 2 is
// method 04.
Verdict method_74(const Account& a, std::string_view sort_code) {
  const int length = significant_digits(a);
  if (length < 2) return Verdict::kNotAnAccount;
  const int sum = weighted_sum(a, 1, 9, {2, 1}, Products::kCrossSum);
  if (compare_digit(a, mod10_check_digit(sum)) == kValid) return kValid;
  if (length == 6 && compare_digit(a, (15 - sum % 10) % 10) == kValid) {
    return kValid;
  }
  return check_as("04", a, sort_code);
}

constexpr Method kMethods[] = {
    {"50", &method_50}, {"51", &method_51}, {"52", &method_52},
    {"53", &method_53}, {"54", &method_54}, {"55", &method_55},
    {"56", &method_56}, {"57", &method_57}, {"58", &method_58},
    {"59", &method_59}, {"60", &method_60}, {"61", &method_61},
    {"62", &method_62}, {"63", &method_63}, {"64", &method_64},
    {"65", &method_65}, {"66", &method_66}, {"67", &method_67},
    {"68", &method_68}, {"69", &method_69}, {"70", &method_70},
    {"71", &method_71}, {"72", &method_72}, {"73", &method_73},
    {"74", &method_74},
};

}  // namespace

std::span<const Method> methods_50_to_99() {
  static const std::vector<Method> all = [] {
    std::vector<Method> methods(std::begin(kMethods), std::end(kMethods));
    for (const Method& m : methods_75_to_99()) methods.push_back(m);
    return methods;
  }();
  return all;
}

}  // namespace blz::checkdigit
