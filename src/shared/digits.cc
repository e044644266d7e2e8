#include "shared/digits.h"

namespace blz {

bool all_digits(const char* text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::int64_t digits_value(const char* text, std::size_t width) {
  std::int64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    int d = (text[i] >= '0' && text[i] <= '9') ? text[i] - '0' : 0;
    v = v * 10 + d;
  }
  return v;
}

void store_digits(char* text, std::size_t width, std::int64_t value) {
  std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                              : static_cast<std::uint64_t>(value);
  for (std::size_t i = width; i > 0; --i) {
    text[i - 1] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

void add_digits(char* text, std::size_t width, std::int64_t delta) {
  store_digits(text, width, digits_value(text, width) + delta);
}

}  // namespace blz
