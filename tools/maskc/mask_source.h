// A mask source: the readable text a maintainer edits, parsed but not yet
// laid out.
//
//   # comment                      (outside the drawing only)
//   mask     blz-wahl1             the 12-character mask name (1-12 chars)
//   at       0301                  where the program shows it: row, column
//   size     17 80                 rows and columns of the drawing
//   colours  labels M frames R fields F buttons B hotkeys K   (any subset)
//   fill     M                     fill the mask's rectangle first (optional)
//   shadow                         cast a shadow (optional)
//   drawing
//   ...exactly `rows` lines, drawn as the screen shows them...
//   end
//   legend lines, one per field, button or coloured text (see mask_compiler.h)
//
// Colours are scheme letters (M T R F N B K L Q) or attributes written as
// 0xHH.
#ifndef BLZ_TOOLS_MASKC_MASK_SOURCE_H_
#define BLZ_TOOLS_MASKC_MASK_SOURCE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"

namespace blz::maskc {

enum class FieldKind { kText, kButton, kCheckBox };

// One legend line: either a field entry (tag, name, kind, colour, hot key)
// or a coloured text entry ("text" colour C).
struct LegendEntry {
  int line = 0;
  bool is_text = false;
  std::u32string tag;  // the field's tag, or the quoted text
  std::string name;    // field name; empty = the tag
  std::optional<FieldKind> kind;
  std::optional<unsigned char> colour;
  std::optional<char> hot;  // hot-key letter as written
};

struct DrawingLine {
  int line = 0;          // line number in the source
  std::u32string cells;  // one character per screen cell
};

struct MaskSource {
  std::string file;
  std::string name;  // code page 437, 1-12 bytes
  int name_line = 0;
  int row = 0, column = 0;  // screen position of the top-left corner
  int rows = 0, columns = 0;
  int size_line = 0;
  unsigned char label_colour = 'M';
  unsigned char frame_colour = 'R';
  unsigned char field_colour = 'F';
  unsigned char button_colour = 'B';
  unsigned char hot_colour = 'K';
  std::optional<unsigned char> fill;
  bool shadow = false;
  std::vector<DrawingLine> drawing;
  std::vector<LegendEntry> legend;
};

// Parses `text` (UTF-8). Returns false and appends to `errors` (each with
// `file` and the source line) when the text breaks the notation; `out` is
// then incomplete.
bool parse_mask_source(std::string_view text, const std::string& file,
                       MaskSource& out, Diagnostics& errors);

// A colour token: a scheme letter or 0xHH (not 0x00, and not an attribute
// that would read as a scheme letter). Returns nullopt otherwise.
std::optional<unsigned char> parse_colour(std::string_view token);

}  // namespace blz::maskc

#endif  // BLZ_TOOLS_MASKC_MASK_SOURCE_H_
