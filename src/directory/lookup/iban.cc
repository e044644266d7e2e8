#include "directory/lookup/iban.h"

#include "checkdigit/iban.h"

namespace blz::directory {
namespace {

constexpr std::size_t kGermanLength = 22;

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string compact_of(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += upper(c);
  return out;
}

}  // namespace

bool looks_like_iban(std::string_view text) {
  const std::string c = compact_of(text);
  if (c.size() < 12 || !is_letter(c[0]) || !is_letter(c[1]) ||
      !is_digit(c[2]) || !is_digit(c[3]))
    return false;
  for (char ch : c)
    if (!is_letter(ch) && !is_digit(ch)) return false;
  return true;
}

bool iban_check_digits_fit(std::string_view compact) {
  return checkdigit::iban_rest(compact) == 1;
}

IbanCheck check_iban(std::string_view text) {
  IbanCheck check{IbanVerdict::kGerman, compact_of(text), ""};
  const std::string& c = check.compact;
  if (c.substr(0, 2) != "DE") {
    check.verdict = IbanVerdict::kForeign;
  } else if (c.size() != kGermanLength) {
    check.verdict = IbanVerdict::kWrongLength;
  } else if (c.find_first_not_of("0123456789", 2) != std::string::npos) {
    check.verdict = IbanVerdict::kNotDigits;
  } else if (!iban_check_digits_fit(c)) {
    check.verdict = IbanVerdict::kWrongCheckDigits;
  } else {
    check.sort_code = c.substr(4, 8);
  }
  return check;
}

std::string iban_message(const IbanCheck& check) {
  switch (check.verdict) {
    case IbanVerdict::kGerman: return "";
    case IbanVerdict::kForeign:
      return "IBAN aus " + check.compact.substr(0, 2) +
             ": das Verzeichnis enthält nur deutsche Banken (DE).";
    case IbanVerdict::kWrongLength:
      return "Eine deutsche IBAN hat 22 Stellen, diese hat " +
             std::to_string(check.compact.size()) + ".";
    case IbanVerdict::kNotDigits:
      return "Eine deutsche IBAN hat nach DE nur Ziffern.";
    case IbanVerdict::kWrongCheckDigits:
      return "Die Prüfziffern der IBAN stimmen nicht: bitte prüfen.";
  }
  return "";
}

}  // namespace blz::directory
