#include "platform/formslib/glyphs.h"

namespace blz::formslib {

namespace {
using G = LineGlyph;
// CP437 0xB0-0xDF.
constexpr G kTable[48] = {
    G::kShade,      G::kShade,      G::kShade,      G::kVertical,
    G::kTeeLeft,    G::kTeeLeft,    G::kTeeLeft,    G::kUpperRight,
    G::kUpperRight, G::kTeeLeft,    G::kVertical,   G::kUpperRight,
    G::kLowerRight, G::kLowerRight, G::kLowerRight, G::kUpperRight,
    G::kLowerLeft,  G::kTeeUp,      G::kTeeDown,    G::kTeeRight,
    G::kHorizontal, G::kCross,      G::kTeeRight,   G::kTeeRight,
    G::kLowerLeft,  G::kUpperLeft,  G::kTeeUp,      G::kTeeDown,
    G::kTeeRight,   G::kHorizontal, G::kCross,      G::kTeeUp,
    G::kTeeUp,      G::kTeeDown,    G::kTeeDown,    G::kLowerLeft,
    G::kLowerLeft,  G::kUpperLeft,  G::kUpperLeft,  G::kCross,
    G::kCross,      G::kLowerRight, G::kUpperLeft,  G::kBlock,
    G::kBlock,      G::kBlock,      G::kBlock,      G::kBlock,
};
}  // namespace

LineGlyph line_glyph(unsigned char b) {
  if (b < 0xB0 || b > 0xDF) return G::kNone;
  return kTable[b - 0xB0];
}

char ascii_glyph(LineGlyph g) {
  switch (g) {
    case G::kNone: return '?';
    case G::kHorizontal: return '-';
    case G::kVertical: return '|';
    case G::kShade:
    case G::kBlock: return '#';
    default: return '+';
  }
}

}  // namespace blz::formslib
