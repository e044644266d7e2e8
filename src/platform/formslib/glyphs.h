// How CP437 line and block characters are drawn where Unicode cannot be
// (ASCII line style, or a locale that is not UTF-8).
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

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_GLYPHS_H_
