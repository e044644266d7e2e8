// The account number a check-digit method works on.
//
// The Bundesbank's methods number the ten positions of an account from the
// left, 1 to 10, after a shorter number has been padded with leading zeros;
// the standard check digit is position 10. Account keeps the ten digits in
// that numbering.
#ifndef BLZ_CHECKDIGIT_ACCOUNT_H_
#define BLZ_CHECKDIGIT_ACCOUNT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace blz::checkdigit {

class Account {
 public:
  // All zeros.
  Account() { digits_.fill(0); }

  // Reads 1 to 10 decimal digits (nothing else, no spaces) into `out`,
  // padded on the left with zeros. False, leaving `out` as it was, for any
  // other text.
  static bool parse(std::string_view text, Account& out);

  // The digit at `position` (1 = leftmost .. 10 = rightmost).
  int at(int position) const { return digits_[position - 1]; }
  void set(int position, int digit) {
    digits_[position - 1] = static_cast<std::uint8_t>(digit);
  }

  // The digits from `first` to `last` (1-based, inclusive) as a number.
  std::uint64_t value(int first = 1, int last = 10) const;

  // True when every digit is 0 (no account of any bank).
  bool zero() const;

  // The ten digits as text, with leading zeros.
  std::string text() const;

 private:
  std::array<std::uint8_t, 10> digits_;
};

}  // namespace blz::checkdigit

#endif  // BLZ_CHECKDIGIT_ACCOUNT_H_
