// The arithmetic the check-digit methods are built from.
//
// Most methods multiply some positions of the account by a repeating row of
// weights, taken from the right, add the products (whole, as their cross
// sum, or only their ones digit), and turn the sum into a check digit by a
// modulus. The helpers here do those steps once; a method is then its
// positions, weights, modulus and exceptions.
#ifndef BLZ_CHECKDIGIT_CHECK_STEPS_H_
#define BLZ_CHECKDIGIT_CHECK_STEPS_H_

#include <initializer_list>
#include <string_view>

#include "checkdigit/account.h"
#include "checkdigit/verdict.h"

namespace blz::checkdigit {

// What of each product goes into the sum.
enum class Products {
  kWhole,     // the product itself
  kCrossSum,  // its cross sum (16 counts 7)
  kOnesDigit, // its ones digit (16 counts 6)
};

// The sum over the positions `last` down to `first` (1-based, `first` <=
// `last`): position `last` is multiplied by the first weight, the one left
// of it by the second, and so on, starting the row again when it ends.
int weighted_sum(const Account& account, int first, int last,
                 std::initializer_list<int> weights,
                 Products products = Products::kWhole);

// The cross sum of a non-negative number (sum of its decimal digits).
int cross_sum(int n);

// Modulus 10 in its usual form: the ones digit of `sum` taken from 10; a
// result of 10 gives 0.
int mod10_check_digit(int sum);

// Modulus 11 in its usual form: the rest of `sum` / 11 taken from 11; a rest
// of 0 (result 11) or of 1 (result 10) gives 0. Methods with another rule
// for those two rests use sum % 11 themselves.
int mod11_check_digit(int sum);

// kValid when the digit at `position` equals `check_digit`, otherwise
// kWrongCheckDigit.
Verdict compare_digit(const Account& account, int check_digit,
                      int position = 10);

// The basic forms the methods build on. Each weighs positions `first` to
// `last` from the right by `weights` (repeating), turns the sum into a check
// digit and compares it with the digit at `check_position`.

// Modulus 10 (methods 00 and 01): the ones digit of the sum taken from 10,
// 10 giving 0. Method 00 adds the cross sums of the products, method 01 the
// products themselves.
Verdict check_mod10(const Account& account, std::initializer_list<int> weights,
                    Products products = Products::kWhole, int first = 1,
                    int last = 9, int check_position = 10);

// Modulus 11 as method 06 computes it: the rest of the sum / 11 taken from
// 11; rests 0 and 1 give the check digit 0.
Verdict check_mod11(const Account& account, std::initializer_list<int> weights,
                    int first = 1, int last = 9, int check_position = 10);

// Modulus 11 as method 02 computes it: as check_mod11, but a rest of 1
// leaves no usable check digit and the number is no account (kNotAnAccount).
Verdict check_mod11_no_rest_1(const Account& account,
                              std::initializer_list<int> weights, int first = 1,
                              int last = 9, int check_position = 10);

// The account moved `places` positions to the left, the freed positions on
// the right filled with zeros (an omitted sub-account "00", for one).
Account shifted_left(const Account& account, int places);

// The rest of the sum / `modulus` taken from `modulus`, no rest giving 0,
// compared with the digit at `check_position`: the modulus 7, 9 and 10
// variants of the methods that follow method 06 with another divisor (a
// digit at or above `modulus` never matches).
Verdict check_rest_from_modulus(const Account& account, int modulus,
                                std::initializer_list<int> weights,
                                Products products = Products::kWhole,
                                int first = 1, int last = 9,
                                int check_position = 10);

// How many digits the account has without its leading zeros (0 for an
// account of zeros only): the length a method's rules speak of.
int significant_digits(const Account& account);

// weighted_sum over a row of decimal digits of any length (a constant put in
// front of some positions of the account, for one): the last digit of
// `digits` takes the first weight.
int weighted_sum_of(std::string_view digits, std::initializer_list<int> weights,
                    Products products = Products::kWhole);

}  // namespace blz::checkdigit

#endif  // BLZ_CHECKDIGIT_CHECK_STEPS_H_
