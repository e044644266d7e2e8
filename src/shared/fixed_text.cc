#include "shared/fixed_text.h"

#include <algorithm>
#include <cstring>
#include <string>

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

namespace {

// Where the first byte other than a space lies in `text` (npos: none),
// looked for a block at a time: the padding of a wide field (a 256-byte
// name buffer holding "F040", say) is most of what a comparison reads.
std::size_t first_not_space(std::string_view text) {
  static constexpr std::size_t kBlock = 64;
  static const std::string kSpaces(kBlock, ' ');
  std::size_t at = 0;
  while (text.size() - at >= kBlock &&
         std::memcmp(text.data() + at, kSpaces.data(), kBlock) == 0)
    at += kBlock;
  const std::size_t left = std::min(text.size() - at, kBlock);
  if (left == 0 || std::memcmp(text.data() + at, kSpaces.data(), left) == 0)
    return std::string_view::npos;
  for (; at < text.size(); ++at)
    if (text[at] != ' ') return at;
  return std::string_view::npos;
}

}  // namespace

int compare_text(std::string_view a, std::string_view b) {
  // Byte by byte as unsigned values (memcmp's order) over the common width,
  // then the rest of the longer text against the spaces that pad the other.
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {  // an empty view may be null
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  const bool a_longer = a.size() > common;
  const std::string_view rest = (a_longer ? a : b).substr(common);
  const std::size_t at = first_not_space(rest);
  if (at == std::string_view::npos) return 0;
  const bool below_space = static_cast<unsigned char>(rest[at]) < ' ';
  return below_space == a_longer ? -1 : 1;
}

}  // namespace blz
