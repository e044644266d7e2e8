// Drawing forms and fields into the virtual screen.
#ifndef BLZ_PLATFORM_FORMSLIB_FORM_PAINTER_H_
#define BLZ_PLATFORM_FORMSLIB_FORM_PAINTER_H_

#include "platform/formslib/form_reader.h"
#include "platform/formslib/screen.h"

namespace blz::formslib {

// The attribute used for shadows (dark grey on black).
inline constexpr unsigned char kShadowAttribute = 0x08;

// Draws the whole form with its top-left corner at (row, column): fill,
// shadow, then its elements in order. Draws nothing and returns false when
// the form is damaged. Parts beyond the screen are clipped.
bool paint_form(Screen& screen, const FormReader& form, int row, int column);

// One field's value at its place in a form shown at (row, column).
void paint_field(Screen& screen, const FormReader& form,
                 const FormElement& field, int row, int column,
                 unsigned char attribute);

// The attribute a button has while it is held down: foreground and
// background swapped.
inline unsigned char pressed_attribute(unsigned char a) {
  return static_cast<unsigned char>(((a & 0x0F) << 4 & 0x70) | (a >> 4 & 0x07) |
                                    (a & 0x08 ? 0x08 : 0));
}

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_FORM_PAINTER_H_
