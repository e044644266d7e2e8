/*
 * Computes IBAN rests modulo 97 digit by digit, reducing at each step so that the long number
 * never has to fit an integer. Building an IBAN uses the same arithmetic with the check digits set
 * to 00.
 */
#include "checkdigit/iban.h"

namespace blz::checkdigit {

int iban_rest(std::string_view compact) {
  if (compact.size() < 5) return -1;
  int rest = 0;
  auto take = [&rest](char c) {
    if (c >= '0' && c <= '9') {
      rest = (rest * 10 + (c - '0')) % 97;
    } else if (c >= 'A' && c <= 'Z') {
      // A letter reads as two digits, hence the factor 100: after a rest of 5, 'D' (13) makes 513,
      // which leaves 28.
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

void german_iban(std::string_view sort_code, const Account& account,
                 char (&out)[22]) {
  // "DE00" moved behind the 18 digits reads 131400.
  int rest = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    out[4 + i] = i < sort_code.size() ? sort_code[i] : '0';
    rest = (rest * 10 + (out[4 + i] - '0')) % 97;
  }
  for (int p = 1; p <= 10; ++p) {
    out[11 + p] = static_cast<char>('0' + account.at(p));
    rest = (rest * 10 + account.at(p)) % 97;
  }
  // Appends six digits at once; the rest is at most 96, so the value stays below 97 million and
  // fits a 32-bit int.
  rest = (rest * 1000000 + 131400) % 97;
  // Lies between 2 and 98, so two digits suffice; 2 is written "02".
  const int check = 98 - rest;
  out[0] = 'D';
  out[1] = 'E';
  out[2] = static_cast<char>('0' + check / 10);
  out[3] = static_cast<char>('0' + check % 10);
}

std::string german_iban(std::string_view sort_code, const Account& account) {
  char out[22];
  german_iban(sort_code, account, out);
  return std::string(out, sizeof out);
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
