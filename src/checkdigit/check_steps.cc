/*
 * Turns an account into a verdict in three steps: a weighted sum taken from the right, a modulus
 * that makes a check digit of it, and a comparison with the digit at one position. The check
 * functions chain these steps and differ in how they treat the rests. Nothing here keeps state,
 * and positions are not range-checked.
 */
#include "checkdigit/check_steps.h"

namespace blz::checkdigit {

int weighted_sum(const Account& account, int first, int last,
                 std::initializer_list<int> weights, Products products) {
  int sum = 0;
  // The row is read before its end is tested, so it must hold at least one weight. With {2, 1},
  // position 9 is doubled, 8 counts once, 7 is doubled again.
  const int* weight = weights.begin();
  for (int p = last; p >= first; --p) {
    const int product = account.at(p) * *weight;
    switch (products) {
      case Products::kWhole: sum += product; break;
      case Products::kCrossSum: sum += cross_sum(product); break;
      case Products::kOnesDigit: sum += product % 10; break;
    }
    if (++weight == weights.end()) weight = weights.begin();
  }
  return sum;
}

int cross_sum(int n) {
  int s = 0;
  for (; n > 0; n /= 10) s += n % 10;
  return s;
}

// The outer % 10 is for sums ending in 0: 23 gives 7, but 30 would give 10, which no single
// position can hold.
int mod10_check_digit(int sum) { return (10 - sum % 10) % 10; }

int mod11_check_digit(int sum) {
  const int rest = sum % 11;
  return rest <= 1 ? 0 : 11 - rest;
}

Verdict compare_digit(const Account& account, int check_digit, int position) {
  return account.at(position) == check_digit ? Verdict::kValid
                                             : Verdict::kWrongCheckDigit;
}

Verdict check_mod10(const Account& account, std::initializer_list<int> weights,
                    Products products, int first, int last,
                    int check_position) {
  return compare_digit(
      account,
      mod10_check_digit(weighted_sum(account, first, last, weights, products)),
      check_position);
}

Verdict check_mod11(const Account& account, std::initializer_list<int> weights,
                    int first, int last, int check_position) {
  return compare_digit(
      account, mod11_check_digit(weighted_sum(account, first, last, weights)),
      check_position);
}

Verdict check_mod11_no_rest_1(const Account& account,
                              std::initializer_list<int> weights, int first,
                              int last, int check_position) {
  const int sum = weighted_sum(account, first, last, weights);
  // Tested before the digit is computed, because mod11_check_digit returns 0 for rests 0 and 1
  // alike: a sum of 12 is refused here, while 11 expects the digit 0.
  if (sum % 11 == 1) return Verdict::kNotAnAccount;
  return compare_digit(account, mod11_check_digit(sum), check_position);
}

Account shifted_left(const Account& account, int places) {
  Account moved;
  // With `places` 2, position 1 takes position 3 and position 8 takes 10; 9 and 10 keep the
  // constructor's zeros.
  for (int p = 1; p + places <= 10; ++p) moved.set(p, account.at(p + places));
  return moved;
}

Verdict check_rest_from_modulus(const Account& account, int modulus,
                                std::initializer_list<int> weights,
                                Products products, int first, int last,
                                int check_position) {
  const int rest = weighted_sum(account, first, last, weights, products) %
                   modulus;
  return compare_digit(account, (modulus - rest) % modulus, check_position);
}

int significant_digits(const Account& account) {
  for (int p = 1; p <= 10; ++p) {
    if (account.at(p) != 0) return 11 - p;
  }
  return 0;
}

namespace {

// What of `product` goes into a sum.
int counted(int product, Products products) {
  switch (products) {
    case Products::kCrossSum: return cross_sum(product);
    case Products::kOnesDigit: return product % 10;
    case Products::kWhole: break;
  }
  return product;
}

}  // namespace

int weighted_sum_of(std::string_view digits, std::initializer_list<int> weights,
                    Products products) {
  int sum = 0;
  const int* weight = weights.begin();
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    // The characters are not checked, so the caller must pass decimal digits only.
    sum += counted((*c - '0') * *weight, products);
    if (++weight == weights.end()) weight = weights.begin();
  }
  return sum;
}

}  // namespace blz::checkdigit
