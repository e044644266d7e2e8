#include "shared/fixed_text.h"

#include <algorithm>

namespace blz {

void assign_text(char* dest, std::size_t width, std::string_view src) {
  std::size_t n = std::min(width, src.size());
  if (n > 0) std::memmove(dest, src.data(), n);  // an empty view may be null
  std::memset(dest + n, ' ', width - n);
}

bool is_spaces(const char* text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    if (text[i] != ' ') return false;
  return true;
}

std::string_view trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

int compare_text(std::string_view a, std::string_view b) {
  std::size_t width = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < width; ++i) {
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

}  // namespace blz
