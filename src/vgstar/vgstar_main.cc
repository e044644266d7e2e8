// vgstar PATTERN TEXT: tells whether TEXT matches the wild-card PATTERN.
// Prints J or N; exits 0 for J, 1 for N, 2 when it cannot be asked.
// Both arguments are UTF-8 and are cut to the field widths (20 and 80) as the
// program's fields would cut them.
#include <cstdio>
#include <string>

#include "shared/cp437.h"
#include "shared/fixed_text.h"
#include "vgstar/vgstar_compare.h"

namespace {

constexpr int kMatch = 0;
constexpr int kNoMatch = 1;
constexpr int kUsage = 2;

// Converts one argument to code page 437, or reports why it cannot be.
bool to_cp437(const char* what, const char* arg, std::string& out) {
  if (blz::utf8_to_cp437(arg, out)) return true;
  std::fprintf(stderr,
               "vgstar: %s enth\xc3\xa4lt ein Zeichen, das es in Codepage 437 "
               "nicht gibt.\n",
               what);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "Aufruf: vgstar MUSTER TEXT\n"
                 "  Gibt J aus, wenn TEXT zum MUSTER passt (Ende 0), sonst N "
                 "(Ende 1).\n"
                 "  * beliebig viele Zeichen, ? genau ein Zeichen, @ vor *, ? "
                 "oder @ nimmt es w\xc3\xb6rtlich.\n");
    return kUsage;
  }
  std::string pattern_cp437;
  std::string text_cp437;
  if (!to_cp437("Das Muster", argv[1], pattern_cp437) ||
      !to_cp437("Der Text", argv[2], text_cp437)) {
    return kUsage;
  }
  blz::Text<blz::vgstar::kPatternWidth> pattern(pattern_cp437);
  blz::Text<blz::vgstar::kTextWidth> text(text_cp437);
  char answer = blz::vgstar::vgstar_compare(pattern.data(), text.data());
  std::printf("%c\n", answer);
  return answer == 'J' ? kMatch : kNoMatch;
}
