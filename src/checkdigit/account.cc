/*
 * Keeps an account as ten right-aligned digits; parsing checks the whole text before it writes
 * anything, and the other functions only read the array.
 */
#include "checkdigit/account.h"

namespace blz::checkdigit {

bool Account::parse(std::string_view text, Account& out) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  Account parsed;
  // Right-aligns the text: "12345" gives offset 5, so its digits fill indexes 5 to 9, which are
  // positions 6 to 10.
  const int offset = 10 - static_cast<int>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    parsed.digits_[offset + i] = static_cast<std::uint8_t>(text[i] - '0');
  }
  out = parsed;
  return true;
}

std::uint64_t Account::value(int first, int last) const {
  std::uint64_t v = 0;
  for (int p = first; p <= last; ++p) v = v * 10 + at(p);
  return v;
}

bool Account::zero() const {
  for (std::uint8_t d : digits_) {
    if (d != 0) return false;
  }
  return true;
}

std::string Account::text() const {
  std::string s(10, '0');
  for (int i = 0; i < 10; ++i) s[i] = static_cast<char>('0' + digits_[i]);
  return s;
}

}  // namespace blz::checkdigit
