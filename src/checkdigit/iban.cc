#include "checkdigit/iban.h"

namespace blz::checkdigit {

int iban_rest(std::string_view compact) {
  if (compact.size() < 5) return -1;
  int rest = 0;
  auto take = [&rest](char c) {
    if (c >= '0' && c <= '9') {
      rest = (rest * 10 + (c - '0')) % 97;
    } else if (c >= 'A' && c <= 'Z') {
      rest = (rest * 100 + (c - 'A' + 10)) % 97;
    } else {
      return false;
    }
    return true;
  };
  for (char c : compact.substr(4))
    if (!take(c)) return -1;
  for (char c : compact.substr(0, 4))
    if (!take(c)) return -1;
  return rest;
}

std::string german_iban(std::string_view sort_code, const Account& account) {
  std::string iban = "DE00";
  iban += sort_code;
  iban += account.text();
  const int check = 98 - iban_rest(iban);
  iban[2] = static_cast<char>('0' + check / 10);
  iban[3] = static_cast<char>('0' + check % 10);
  return iban;
}

std::string iban_in_groups(std::string_view compact) {
  std::string out;
  for (std::size_t i = 0; i < compact.size(); i += 4) {
    if (i > 0) out += ' ';
    out += compact.substr(i, 4);
  }
  return out;
}

}  // namespace blz::checkdigit
