#include "platform/formslib/form_painter.h"

#include <string_view>

#include "platform/formslib/form_format.h"

namespace blz::formslib {

namespace {

using forms::colour_attribute;

struct FrameGlyphs {
  unsigned char top_left, top_right, bottom_left, bottom_right, horizontal,
      vertical;
};
constexpr FrameGlyphs kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr FrameGlyphs kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

void paint_frame(Screen& s, int row, int column, int height, int width,
                 unsigned char attr, const FrameGlyphs& g) {
  const int bottom = row + height - 1, right = column + width - 1;
  if (height == 1) {
    for (int c = column; c <= right; ++c) s.put(row, c, g.horizontal, attr);
    return;
  }
  if (width == 1) {
    for (int r = row; r <= bottom; ++r) s.put(r, column, g.vertical, attr);
    return;
  }
  for (int c = column + 1; c < right; ++c) {
    s.put(row, c, g.horizontal, attr);
    s.put(bottom, c, g.horizontal, attr);
  }
  for (int r = row + 1; r < bottom; ++r) {
    s.put(r, column, g.vertical, attr);
    s.put(r, right, g.vertical, attr);
  }
  s.put(row, column, g.top_left, attr);
  s.put(row, right, g.top_right, attr);
  s.put(bottom, column, g.bottom_left, attr);
  s.put(bottom, right, g.bottom_right, attr);
}

void paint_shadow(Screen& s, int row, int column, int height, int width) {
  // Two columns right of the form (from its second row) and one row below
  // it (from its third column), as PC dialogs cast them.
  for (int r = row + 1; r <= row + height; ++r)
    for (int c = column + width; c <= column + width + 1; ++c)
      s.set_attribute(r, c, kShadowAttribute);
  for (int c = column + 2; c < column + width; ++c)
    s.set_attribute(row + height, c, kShadowAttribute);
}

}  // namespace

void paint_field(Screen& screen, const FormReader& form,
                 const FormElement& field, int row, int column,
                 unsigned char attribute) {
  std::string_view value(form.bytes() + field.text_offset,
                         static_cast<std::size_t>(field.width));
  screen.write(row + field.row - 1, column + field.column - 1, value,
               attribute);
}

bool paint_form(Screen& screen, const FormReader& form, int row, int column) {
  FormHeader h;
  if (!form.valid() || !form.read_header(h)) return false;
  if (h.flags & forms::kFillFlag)
    screen.fill(row, column, h.rows, h.columns, ' ',
                colour_attribute(h.fill_colour));
  if (h.flags & forms::kShadowFlag)
    paint_shadow(screen, row, column, h.rows, h.columns);
  form.for_each(h, [&](const FormElement& e) {
    const int r = row + e.row - 1, c = column + e.column - 1;
    const unsigned char attr = colour_attribute(e.colour);
    switch (e.type) {
      case forms::kLabel:
        screen.write(r, c,
                     std::string_view(form.bytes() + e.text_offset,
                                      static_cast<std::size_t>(e.width)),
                     attr);
        break;
      case forms::kFrame:
        paint_frame(screen, r, c, e.height, e.width, attr,
                    e.style == 2 ? kDouble : kSingle);
        break;
      case forms::kRectangle:
        screen.fill(r, c, e.height, e.width, ' ', attr);
        break;
      default:
        if (e.is_field()) paint_field(screen, form, e, row, column, attr);
        break;
    }
  });
  return true;
}

}  // namespace blz::formslib
