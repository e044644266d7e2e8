// A laid-out mask: the elements of its form, and their encoding as form
// bytes (src/platform/formslib/form_format.h).
#ifndef BLZ_TOOLS_MASKC_MASK_FORM_H_
#define BLZ_TOOLS_MASKC_MASK_FORM_H_

#include <string>
#include <vector>

namespace blz::maskc {

// Rows and columns count from 1 at the form's top-left corner; texts are
// code page 437.
struct FormField {
  char type;  // forms::kTextField, kButton or kCheckBox
  int row, column;
  std::string name;
  int width;
  std::string value;  // `width` bytes
  unsigned char colour;
};

struct FormLabel {
  int row, column;
  unsigned char colour;
  std::string text;
};

struct FormFrame {
  int row, column, height, width;
  unsigned char colour;
  int style;  // 1 single line, 2 double line
};

struct MaskForm {
  std::string name;  // 1-12 bytes, not padded
  int screen_row, screen_column;
  int rows, columns;
  bool fill = false, shadow = false;
  unsigned char fill_colour = ' ';
  unsigned char label_colour, field_colour;
  std::vector<FormFrame> frames;
  std::vector<FormField> fields;  // in drawing order; hot-key fields last
  std::vector<FormLabel> labels;
};

// The form bytes: header, frames, fields (with a colour element wherever
// the colour changes), labels, the end byte. Labels come last so that a
// form with labels ends in a byte that is not a space and survives the
// cutting of trailing spaces.
std::string encode_form(const MaskForm& form);

// `bytes` without trailing spaces: what a mask record and the zone pool
// hold.
std::string significant_bytes(const std::string& bytes);

}  // namespace blz::maskc

#endif  // BLZ_TOOLS_MASKC_MASK_FORM_H_
