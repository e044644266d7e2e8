// From a mask source to the bytes of a mask record.
//
// The drawing is the mask as the screen shows it. In it:
//   [tag.....]   a field: the whole run, brackets included, is the field;
//                the tag (letters, digits, # _ -) names it, dots fill it.
//   {caption}    a button: the whole run is the button and shows the
//                caption between two spaces; the caption's first word is
//                its tag. Every button needs a legend line.
//   °°°          a run of a marker character (one that is neither a letter,
//                a digit, a space, a bracket nor a box character, declared
//                by a legend line whose tag is that character): a field too
//                narrow for brackets. Each marker marks exactly one run.
//   box lines    ┌─┐│└┘ (single) and ╔═╗║╚╝ (double) rectangles become
//                frames; the other box characters become labels in the
//                frame colour.
//   other text   labels (words split by two or more spaces).
// Legend lines:
//   TAG [NAME] [text|button|check] [colour C] [hot X]
//       NAME defaults to the tag; a hot key is a letter of the button's
//       caption (its first occurrence after the first word, else in the
//       first word) and becomes a 1-wide field of the button's name.
//   "text" [_NAME] [colour C] [hot X]
//       colours that text of the drawing (it must occur exactly once);
//       with NAME and hot it carries a hot-key field on that letter.
#ifndef BLZ_TOOLS_MASKC_MASK_COMPILER_H_
#define BLZ_TOOLS_MASKC_MASK_COMPILER_H_

#include <optional>
#include <string>
#include <string_view>

#include "diagnostic.h"
#include "mask_form.h"
#include "mask_source.h"

namespace blz::maskc {

struct CompiledMask {
  std::string file;
  int line = 0;  // the 'mask' line
  MaskForm form;
  std::string bytes;   // the whole form, end byte included (<= 4096)
  std::string stored;  // `bytes` with trailing spaces cut

  // The 12-character name followed by the stored form.
  std::string record() const;
};

// Lays out a parsed source. Returns nullopt and appends to `errors` when the
// drawing or the legend is wrong, the form exceeds 4096 bytes or the mask
// does not fit on the screen above the message line at its position.
std::optional<CompiledMask> compile_mask(const MaskSource& source,
                                         Diagnostics& errors);

// Parses and lays out the UTF-8 text of one source.
std::optional<CompiledMask> compile_mask_text(std::string_view text,
                                              const std::string& file,
                                              Diagnostics& errors);

}  // namespace blz::maskc

#endif  // BLZ_TOOLS_MASKC_MASK_COMPILER_H_
