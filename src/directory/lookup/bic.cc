#include "directory/lookup/bic.h"

namespace blz::directory {
namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_alnum(char c) { return is_letter(c) || (c >= '0' && c <= '9'); }

// The main office's form: 8 characters, or 11 ending in "XXX", as 8.
std::string_view main_office(std::string_view bic) {
  if (bic.size() == 11 && bic.substr(8) == "XXX") return bic.substr(0, 8);
  return bic;
}

}  // namespace

bool has_bic_form(std::string_view text) {
  if (text.size() != 8 && text.size() != 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i < 6 ? !is_letter(text[i]) : !is_alnum(text[i])) return false;
  }
  return true;
}

bool bic_matches(std::string_view wanted, std::string_view stored) {
  std::string s;
  for (char c : stored) s += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (wanted.size() == 8)
    return (s.size() == 8 || s.size() == 11) && s.substr(0, 8) == wanted;
  return main_office(wanted) == main_office(s);
}

}  // namespace blz::directory
