// Check-digit methods 75 to 99 (see method_table.h and
// methods_50_99_parts.h).
#include "checkdigit/check_steps.h"
#include "checkdigit/method_table.h"
#include "checkdigit/methods_50_99_parts.h"

namespace blz::checkdigit {
namespace {

constexpr Verdict kValid = Verdict::kValid;

// True when the account lies from `low` to `high` (as 10-digit numbers).
bool in_range(const Account& a, std::uint64_t low, std::uint64_t high) {
  const std::uint64_t v = a.value();
  return v >= low && v <= high;
}

// 75: accounts of six, seven or nine digits (others are no accounts); as 00
// over the five-digit base number weighed 2, 1, 2, 1, 2. Six and seven
// digits: base number in 5-9, check digit in 10. Nine digits: base number
// in 2-6, check digit in 7; where the nine digits begin with 9, base number
// in 3-7, check digit in 8.
Verdict method_75(const Account& a, std::string_view) {
  switch (significant_digits(a)) {
    case 6:
    case 7:
      return check_mod10(a, {2, 1}, Products::kCrossSum, 5, 9, 10);
    case 9:
      if (a.at(2) == 9) {
        return check_mod10(a, {2, 1}, Products::kCrossSum, 3, 7, 8);
      }
      return check_mod10(a, {2, 1}, Products::kCrossSum, 2, 6, 7);
    default:
      return Verdict::kNotAnAccount;
  }
}

// 76 in its usual form A S S S S S S P U U: the kind of account in position
// 1 is 0, 4, 6, 7, 8 or 9 (any other digit: no account); the base number
// in 2-7 weighed 2, 3, 4, ... from the right; the rest / 11 itself is the
// check digit in position 8, and a rest of 10 leaves the number without one
// (no account).
Verdict check_76(const Account& a) {
  switch (a.at(1)) {
    case 0: case 4: case 6: case 7: case 8: case 9: break;
    default: return Verdict::kNotAnAccount;
  }
  const int rest = weighted_sum(a, 2, 7, {2, 3, 4, 5, 6, 7}) % 11;
  if (rest == 10) return Verdict::kNotAnAccount;
  return compare_digit(a, rest, 8);
}

// 76: where the sub-account "00" was left off, the account stands two
// places to the right (check digit in position 10): a number beginning
// with 00 that fails the usual form is checked again moved back. That
// second reading only ever makes a number right; when it fails too, the
// usual form's verdict stands (a kind of account it would read out of the
// moved digits says nothing about the number as given).
Verdict method_76(const Account& a, std::string_view) {
  const Verdict usual = check_76(a);
  if (usual == kValid || a.value(1, 2) != 0) return usual;
  return check_76(shifted_left(a, 2)) == kValid ? kValid : usual;
}

// 77: positions 6-10 weighed 1..5 from the right must leave no rest / 11;
// failing that, weighed 5, 4, 3, 4, 5; failing both, the account is wrong.
Verdict method_77(const Account& a, std::string_view) {
  if (weighted_sum(a, 6, 10, {1, 2, 3, 4, 5}) % 11 == 0) return kValid;
  if (weighted_sum(a, 6, 10, {5, 4, 3, 4, 5}) % 11 == 0) return kValid;
  return Verdict::kWrongCheckDigit;
}

// 78: as 00; eight-digit accounts carry no check digit.
Verdict method_78(const Account& a, std::string_view sort_code) {
  if (significant_digits(a) == 8) return Verdict::kNotCheckable;
  return check_as("00", a, sort_code);
}

// 79: position 1 decides. 0: never given out (no account). 3-8: as 00 over
// 1-9, check digit in 10. 1, 2 and 9: as 00 over 1-8, check digit in 9.
Verdict method_79(const Account& a, std::string_view) {
  switch (a.at(1)) {
    case 0:
      return Verdict::kNotAnAccount;
    case 1: case 2: case 9:
      return check_mod10(a, {2, 1}, Products::kCrossSum, 1, 8, 9);
    default:
      return check_mod10(a, {2, 1}, Products::kCrossSum, 1, 9, 10);
  }
}

// 80: ledger accounts as in 51; others as 00 over 5-9, failing that the
// same cross sums modulus 7.
Verdict method_80(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  if (check_mod10(a, {2, 1}, Products::kCrossSum, 5, 9) == kValid) {
    return kValid;
  }
  return check_rest_from_modulus(a, 7, {2, 1}, Products::kCrossSum, 5, 9);
}

// 81: ledger accounts as in 51; others as 32 (06 over 4-9).
Verdict method_81(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
}

// 82: where positions 3-4 are 99, method 10; otherwise as 33 (06 over 5-9).
Verdict method_82(const Account& a, std::string_view sort_code) {
  if (a.value(3, 4) == 99) return check_as("10", a, sort_code);
  return check_mod11(a, {2, 3, 4, 5, 6}, 5, 9);
}

// The customer accounts of 83 and 85: A (06 over 4-9), B (06 over 5-9), C
// (modulus 7 over 5-9), each tried when the one before fails. A 7, 8 or 9
// in position 10 can never be a modulus 7 check digit: such a number that
// reaches C has a wrong check digit.
Verdict customer_account_83_85(const Account& a) {
  if (check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9) == kValid) return kValid;
  if (check_mod11(a, {2, 3, 4, 5, 6}, 5, 9) == kValid) return kValid;
  return check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6}, Products::kWhole, 5,
                                 9);
}

// 83: ledger accounts (positions 3-4 are 99): positions 3-9 weighed 2..8,
// the rest / 11 taken from 11, no rest and a result of 10 giving 0 (as 06).
Verdict method_83(const Account& a, std::string_view) {
  if (a.value(3, 4) == 99) {
    return check_mod11(a, {2, 3, 4, 5, 6, 7, 8}, 3, 9);
  }
  return customer_account_83_85(a);
}

// 84: ledger accounts as in 51; others over positions 5-9: A as 06, B as
// 06 with the divisor 7, C as 06 with the divisor 10 and the weights 2, 1
// (whole products, no cross sums, as the test accounts show).
Verdict method_84(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  if (check_mod11(a, {2, 3, 4, 5, 6}, 5, 9) == kValid) return kValid;
  if (check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6}, Products::kWhole, 5,
                              9) == kValid) {
    return kValid;
  }
  return check_rest_from_modulus(a, 10, {2, 1}, Products::kWhole, 5, 9);
}

// 85: where positions 3-4 are 99, positions 3-9 weighed 2..8 as 02 (a rest
// of 1 leaves no check digit); otherwise as the customer accounts of 83.
Verdict method_85(const Account& a, std::string_view) {
  if (a.value(3, 4) == 99) {
    return check_mod11_no_rest_1(a, {2, 3, 4, 5, 6, 7, 8}, 3, 9);
  }
  return customer_account_83_85(a);
}

// 86: ledger accounts as in 51; others as 00 over 4-9, failing that as 32
// (06 over 4-9).
Verdict method_86(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  if (check_mod10(a, {2, 1}, Products::kCrossSum, 4, 9) == kValid) {
    return kValid;
  }
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
}

// Method A of 87, step by step as the text gives it: positions 4-9 from
// the first that is not 0, each digit translated (0 to 5, 1 to 6, 5 to 10,
// 6 to 1), then added or taken away as two flags of even and odd places
// say; the sum brought into 0..4 picks the check digit from one of two
// tables. Where position 4 is 0, the check digit 5 apart also counts.
// Above the complexity limit on purpose: the Bundesbank's steps of method 87 A,
// kept as published so that they can be checked against it.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Verdict method_87_a(const Account& a) {
  static constexpr int kTable1[5] = {0, 4, 3, 2, 6};
  static constexpr int kTable2[5] = {7, 1, 5, 9, 8};
  int i = 4;
  while (i < 10 && a.at(i) == 0) ++i;
  int c2 = i % 2;
  int d2 = 0;
  int a5 = 0;
  for (; i < 10; ++i) {
    int digit = a.at(i);
    switch (digit) {
      case 0: digit = 5; break;
      case 1: digit = 6; break;
      case 5: digit = 10; break;
      case 6: digit = 1; break;
      default: break;
    }
    if (c2 == d2) {
      if (digit > 5) {
        if (c2 == 0 && d2 == 0) {
          c2 = 1;
          d2 = 1;
          a5 += 6 - (digit - 6);
        } else {
          c2 = 0;
          d2 = 0;
          a5 += digit;
        }
      } else {
        c2 = (c2 == 0 && d2 == 0) ? 1 : 0;
        a5 += digit;
      }
    } else {
      if (digit > 5) {
        if (c2 == 0) {
          c2 = 1;
          d2 = 0;
          a5 += -6 + (digit - 6);
        } else {
          c2 = 0;
          d2 = 1;
          a5 -= digit;
        }
      } else {
        c2 = c2 == 0 ? 1 : 0;
        a5 -= digit;
      }
    }
  }
  while (a5 < 0 || a5 > 4) a5 += a5 > 4 ? -5 : 5;
  int p = d2 == 0 ? kTable1[a5] : kTable2[a5];
  if (p == a.at(10)) return kValid;
  if (a.at(4) == 0) {
    p = p > 4 ? p - 5 : p + 5;
    if (p == a.at(10)) return kValid;
  }
  return Verdict::kWrongCheckDigit;
}

// 87: ledger accounts as in 51; others by A, B (33: 06 over 5-9), C
// (modulus 7 over 5-9) and D (06 over 4-9), each tried when the one before
// fails.
Verdict method_87(const Account& a, std::string_view) {
  if (a.at(3) == 9) return ledger_account_of_51(a);
  if (method_87_a(a) == kValid) return kValid;
  if (check_mod11(a, {2, 3, 4, 5, 6}, 5, 9) == kValid) return kValid;
  if (check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6}, Products::kWhole, 5,
                              9) == kValid) {
    return kValid;
  }
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
}

// 88: as 06 over 4-9; where position 3 is 9, over 3-9 weighed 2..8.
Verdict method_88(const Account& a, std::string_view) {
  if (a.at(3) == 9) return check_mod11(a, {2, 3, 4, 5, 6, 7, 8}, 3, 9);
  return check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9);
}

// 89: eight and nine digits by method 10; seven digits as 06 over 4-9 with
// the cross sums of the products; one to six and ten digits carry no check
// digit.
Verdict method_89(const Account& a, std::string_view sort_code) {
  switch (significant_digits(a)) {
    case 8:
    case 9:
      return check_as("10", a, sort_code);
    case 7:
      return compare_digit(
          a, mod11_check_digit(weighted_sum(a, 4, 9, {2, 3, 4, 5, 6, 7},
                                            Products::kCrossSum)));
    default:
      return Verdict::kNotCheckable;
  }
}

// 90: ledger accounts (9 in position 3) by F only: 06 over 3-9 weighed
// 2..8. Customer accounts by A (06 over 4-9), B (06 over 5-9), C (modulus
// 7 over 5-9, not for a 7, 8 or 9 in position 10), D (modulus 9 over 5-9,
// not for a 9), E (modulus 10 over 5-9 weighed 2, 1, 2, 1, 2) and G
// (modulus 7 over 4-9 weighed 2, 1, ...), in this order until one is
// right; failing all, the check digit is wrong.
Verdict method_90(const Account& a, std::string_view) {
  if (a.at(3) == 9) return check_mod11(a, {2, 3, 4, 5, 6, 7, 8}, 3, 9);
  const bool right =
      check_mod11(a, {2, 3, 4, 5, 6, 7}, 4, 9) == kValid ||
      check_mod11(a, {2, 3, 4, 5, 6}, 5, 9) == kValid ||
      check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6}, Products::kWhole, 5,
                              9) == kValid ||
      check_rest_from_modulus(a, 9, {2, 3, 4, 5, 6}, Products::kWhole, 5,
                              9) == kValid ||
      check_rest_from_modulus(a, 10, {2, 1}, Products::kWhole, 5, 9) ==
          kValid ||
      check_rest_from_modulus(a, 7, {2, 1}, Products::kWhole, 4, 9) == kValid;
  return right ? kValid : Verdict::kWrongCheckDigit;
}

// 91: the check digit is position 7; four variants as 06, tried in turn:
// positions 1-6 weighed 2..7 from the right, then 7..2, then positions
// 1-10 weighed 2, 3, 4, 0, 5, ..., 10 (position 7 counting 0), then
// positions 1-6 weighed 2, 4, 8, 5, 10, 9.
Verdict method_91(const Account& a, std::string_view) {
  if (check_mod11(a, {2, 3, 4, 5, 6, 7}, 1, 6, 7) == kValid) return kValid;
  if (check_mod11(a, {7, 6, 5, 4, 3, 2}, 1, 6, 7) == kValid) return kValid;
  if (check_mod11(a, {2, 3, 4, 0, 5, 6, 7, 8, 9, 10}, 1, 10, 7) == kValid) {
    return kValid;
  }
  return check_mod11(a, {2, 4, 8, 5, 10, 9}, 1, 6, 7);
}

// 92: as 01 over positions 4-9 (weights 3, 7, 1 from the right).
Verdict method_92(const Account& a, std::string_view) {
  return check_mod10(a, {3, 7, 1}, Products::kWhole, 4, 9);
}

// 93: the five-digit customer number stands either in 1-5 with the check
// digit in 6 (sub-number and kind in 7-10), or, where positions 1-4 are
// 0000, in 5-9 with the check digit in 10. Weighed 2..6 from the right, as
// 06; failing that, the same sum modulus 7.
Verdict method_93(const Account& a, std::string_view) {
  const bool right_aligned = a.value(1, 4) == 0;
  const int first = right_aligned ? 5 : 1;
  const int check_position = right_aligned ? 10 : 6;
  if (check_mod11(a, {2, 3, 4, 5, 6}, first, first + 4, check_position) ==
      kValid) {
    return kValid;
  }
  return check_rest_from_modulus(a, 7, {2, 3, 4, 5, 6}, Products::kWhole,
                                 first, first + 4, check_position);
}

// 94: as 00 with the weights 1, 2, 1, ... from the right.
Verdict method_94(const Account& a, std::string_view) {
  return check_mod10(a, {1, 2}, Products::kCrossSum, 1, 9);
}

// 95: as 06; five ranges of accounts carry no check digit and count as
// right.
Verdict method_95(const Account& a, std::string_view sort_code) {
  if (in_range(a, 1, 1999999) || in_range(a, 9000000, 25999999) ||
      in_range(a, 396000000, 499999999) ||
      in_range(a, 700000000, 799999999) ||
      in_range(a, 910000000, 989999999)) {
    return Verdict::kNotCheckable;
  }
  return check_as("06", a, sort_code);
}

// 96: method 19, failing that method 00; failing both, an account from
// 0001300000 to 0099399999 counts as right without a check digit, any
// other is wrong.
Verdict method_96(const Account& a, std::string_view sort_code) {
  if (check_as("19", a, sort_code) == kValid) return kValid;
  if (check_as("00", a, sort_code) == kValid) return kValid;
  if (in_range(a, 1300000, 99399999)) return Verdict::kNotCheckable;
  return Verdict::kWrongCheckDigit;
}

// 97: accounts of five to ten digits (shorter ones are no accounts); the
// number in positions 1-9 leaves a rest / 11 that is the check digit, a
// rest of 10 giving 0.
Verdict method_97(const Account& a, std::string_view) {
  if (significant_digits(a) < 5) return Verdict::kNotAnAccount;
  const int rest = static_cast<int>(a.value(1, 9) % 11);
  return compare_digit(a, rest == 10 ? 0 : rest);
}

// 98: as 01 over positions 3-9 (weights 3, 1, 7 from the right); failing
// that, method 32.
Verdict method_98(const Account& a, std::string_view sort_code) {
  if (check_mod10(a, {3, 1, 7}, Products::kWhole, 3, 9) == kValid) {
    return kValid;
  }
  return check_as("32", a, sort_code);
}

// 99: as 06; 0396000000 to 0499999999 carry no check digit and count as
// right.
Verdict method_99(const Account& a, std::string_view sort_code) {
  if (in_range(a, 396000000, 499999999)) return Verdict::kNotCheckable;
  return check_as("06", a, sort_code);
}

constexpr Method kMethods[] = {
    {"75", &method_75}, {"76", &method_76}, {"77", &method_77},
    {"78", &method_78}, {"79", &method_79}, {"80", &method_80},
    {"81", &method_81}, {"82", &method_82}, {"83", &method_83},
    {"84", &method_84}, {"85", &method_85}, {"86", &method_86},
    {"87", &method_87}, {"88", &method_88}, {"89", &method_89},
    {"90", &method_90}, {"91", &method_91}, {"92", &method_92},
    {"93", &method_93}, {"94", &method_94}, {"95", &method_95},
    {"96", &method_96}, {"97", &method_97}, {"98", &method_98},
    {"99", &method_99},
};

}  // namespace

std::span<const Method> methods_75_to_99() { return kMethods; }

}  // namespace blz::checkdigit
