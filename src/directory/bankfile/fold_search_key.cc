#include "directory/bankfile/fold_search_key.h"

#include <cstdint>
#include <cstring>

namespace blz::directory {
namespace {

// Two-letter replacements in the order Ü, Ö, Ä, ß.
constexpr char kReplacements[] = "UEOEAESS";

// The offset of a character's replacement in kReplacements, or -1.
int replacement_of(unsigned char c) {
  switch (c) {
    case 154:
    case 129: return 0;  // Ü ü
    case 153:
    case 148: return 2;  // Ö ö
    case 142:
    case 132: return 4;  // Ä ä
    case 225: return 6;  // ß
    default: return -1;
  }
}

}  // namespace

void fold_search_key(Text<80>& work_text, Digits<2>* cursor_place) {
  char* text = work_text.data();
  constexpr std::size_t kWidth = Text<80>::kWidth;
  for (std::size_t n = 0; n < kWidth; ++n) {
    if (text[n] >= 'a' && text[n] <= 'z') text[n] = char(text[n] - 'a' + 'A');
  }
  // From the end towards the start, so that inserted letters are never looked
  // at again and each shift moves only text already scanned.
  for (std::size_t p = kWidth - 1; p >= 1; --p) {
    int r = replacement_of(static_cast<unsigned char>(text[p - 1]));
    if (r < 0) continue;
    std::memmove(text + p + 1, text + p, kWidth - p - 1);
    text[p - 1] = kReplacements[r];
    text[p] = kReplacements[r + 1];
    if (cursor_place != nullptr && cursor_place->value() >= std::int64_t(p)) {
      cursor_place->add(1);
    }
  }
}

void fold_search_key(Text<80>& work_text) {
  fold_search_key(work_text, nullptr);
}

bool needs_folding(std::string_view text) {
  // (a vector type of the compiler: SSE2, NEON or plain code)
  using Bytes = signed char __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    Bytes v;
    std::memcpy(&v, text.data() + i, 16);
    const Bytes odd = (v < 0) | ((v >= 'a') & (v <= 'z'));
    std::uint64_t halves[2];
    std::memcpy(halves, &odd, 16);
    if ((halves[0] | halves[1]) != 0) break;
  }
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || replacement_of(c) >= 0) return true;
  }
  return false;
}

std::string fold_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    int r = replacement_of(static_cast<unsigned char>(c));
    if (r >= 0) {
      out.append(kReplacements + r, 2);
    } else {
      out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
  }
  return out;
}

const isam::TextFold& text_fold() {
  static const isam::TextFold fold = [] {
    isam::TextFold f;
    f.upper_ascii = true;
    for (int c = 128; c < 256; ++c) {
      int r = replacement_of(static_cast<unsigned char>(c));
      if (r >= 0)
        f.spelled_out.emplace_back(static_cast<char>(c),
                                   std::string(kReplacements + r, 2));
    }
    return f;
  }();
  return fold;
}

}  // namespace blz::directory
