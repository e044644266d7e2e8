#include "checkdigit/check_steps.h"

namespace blz::checkdigit {

int weighted_sum(const Account& account, int first, int last,
                 std::initializer_list<int> weights, Products products) {
  int sum = 0;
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

int mod10_check_digit(int sum) { return (10 - sum % 10) % 10; }

int mod11_check_digit(int sum) {
  const int rest = sum % 11;
  return rest <= 1 ? 0 : 11 - rest;
}

Verdict compare_digit(const Account& account, int check_digit, int position) {
  return account.at(position) == check_digit ? Verdict::kValid
                                             : Verdict::kWrongCheckDigit;
}

}  // namespace blz::checkdigit
