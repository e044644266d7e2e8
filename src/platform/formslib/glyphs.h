// How CP437 line and block characters, and the German letters, are drawn
// where Unicode cannot be (ASCII line style, or a locale that is not UTF-8).
#ifndef BLZ_PLATFORM_FORMSLIB_GLYPHS_H_
#define BLZ_PLATFORM_FORMSLIB_GLYPHS_H_

namespace blz::formslib {

enum class LineGlyph {
  kNone,  // not a line or block character
  kHorizontal,
  kVertical,
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kTeeRight,
  kTeeLeft,
  kTeeDown,
  kTeeUp,  // the side the tee's stem is on
  kCross,
  kShade,
  kBlock,
};

// The kind of line character CP437 byte `b` is (single and double alike).
LineGlyph line_glyph(unsigned char b);

// Its ASCII stand-in: - | + #.
char ascii_glyph(LineGlyph g);

// The two ASCII letters a German letter is written as where the terminal's
// character set lacks it: ä "ae", Ä "Ae", ö "oe", Ö "Oe", ü "ue", Ü "Ue",
// ß "ss". Null for every other CP437 byte.
const char* spelled_letter(unsigned char b);

// The ASCII character an arrow or pointer of CP437 is drawn as there
// (↑ ▲ '^', ↓ ▼ 'v', → ► '>', ← ◄ '<'); 0 for every other byte.
char ascii_stand_in(unsigned char b);

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_GLYPHS_H_
