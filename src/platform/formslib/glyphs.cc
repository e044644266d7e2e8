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

const char* spelled_letter(unsigned char b) {
  switch (b) {
    case 0x84: return "ae";
    case 0x8E: return "Ae";
    case 0x94: return "oe";
    case 0x99: return "Oe";
    case 0x81: return "ue";
    case 0x9A: return "Ue";
    case 0xE1: return "ss";
    default: return nullptr;
  }
}

char ascii_stand_in(unsigned char b) {
  switch (b) {
    case 0x18:
    case 0x1E: return '^';
    case 0x19:
    case 0x1F: return 'v';
    case 0x1A:
    case 0x10: return '>';
    case 0x1B:
    case 0x11: return '<';
    default: return 0;
  }
}

}  // namespace blz::formslib
