// The layout of a form (the mask data of a mask record).
//
// A form is at most 4096 bytes and is significant up to its last byte that
// is not a space, so trailing spaces may be cut off (the zone pool stores
// forms that way) and added again without changing the form. All numbers are
// single bytes. Rows and columns inside a form count from 1 at the form's
// top-left corner.
//
// Header, bytes 1-14:
//   1      rows of the form (1-25)
//   2      columns of the form (1-80)
//   3      flags: bit 0 (0x01) fill the form's rectangle with the fill colour
//          before drawing; bit 1 (0x02) cast a shadow; other bits ignored
//   4      fill colour
//   5-12   reserved (spaces)
//   13     default colour of labels and frames
//   14     default colour of fields
// Elements follow from byte 15, each beginning with its type byte:
//   '1' text field, 'T' button, '9' check box:
//          type, row, column, name length - 1 (0-29), name, width (1-80),
//          value (width bytes). The field's colour is the current field
//          colour: byte 14, or the last 'C' element before it.
//   'C'    colour: 'C', colour for the fields that follow.
//   'L'    label: 'L', row, column, colour (0 = byte 13), length (1-80),
//          the text (code page 437).
//   'B'    frame: 'B', row, column, height, width, colour (0 = byte 13),
//          style (1 single line, 2 double line).
//   'R'    rectangle: 'R', row, column, height, width, colour (0 = byte 13):
//          filled with spaces.
//   ' '    end of the form; everything after it is padding.
// Any other type byte, an element that runs past the significant bytes, or a
// row or column outside the form makes the form damaged: the library then
// answers with a failure status and draws nothing of it.
//
// The two bytes 1, 1 followed by spaces are an empty form of one cell (the
// stand-by form of a mask that was not found).
//
// A hot key is a field of width 1 whose name begins with "#" or "_" and
// whose value is the hot-key letter; it is placed on that letter of a label.
// A button with a hot key is a button field plus such a field with the same
// name.
//
// Colours are one byte: a PC text attribute (background * 16 + foreground),
// except the capital letters below, which name colours of the library's
// scheme (so masks need not spell attributes out):
#ifndef BLZ_PLATFORM_FORMSLIB_FORM_FORMAT_H_
#define BLZ_PLATFORM_FORMSLIB_FORM_FORMAT_H_

#include <cstddef>

namespace blz::forms {

inline constexpr std::size_t kFormBytes = 4096;
inline constexpr std::size_t kHeaderBytes = 14;
inline constexpr std::size_t kMaxFieldWidth = 80;
inline constexpr std::size_t kMaxNameLength = 30;

inline constexpr char kTextField = '1';
inline constexpr char kButton = 'T';
inline constexpr char kCheckBox = '9';
inline constexpr char kColourElement = 'C';
inline constexpr char kLabel = 'L';
inline constexpr char kFrame = 'B';
inline constexpr char kRectangle = 'R';
inline constexpr char kEnd = ' ';

inline constexpr unsigned char kFillFlag = 0x01;
inline constexpr unsigned char kShadowFlag = 0x02;

// Scheme colours and the attributes they stand for on a colour terminal.
struct SchemeColour {
  char letter;
  unsigned char attribute;
  const char* use;
};
inline constexpr SchemeColour kScheme[] = {
    {'M', 0x17, "mask background and labels (light grey on blue)"},
    {'T', 0x1E, "titles (yellow on blue)"},
    {'R', 0x1B, "frames (light cyan on blue)"},
    {'F', 0x70, "entry fields (black on light grey)"},
    {'N', 0x1F, "list lines and shown values (white on blue)"},
    {'B', 0x30, "buttons (black on cyan)"},
    {'K', 0x3E, "hot-key letters on buttons (yellow on cyan)"},
    {'L', 0x4E, "messages (yellow on red)"},
    {'Q', 0x5F, "questions and notices (white on magenta)"},
};

// The attribute of a colour byte: the scheme's for its letters, the byte
// itself otherwise.
constexpr unsigned char colour_attribute(unsigned char colour) {
  for (const auto& s : kScheme)
    if (static_cast<unsigned char>(s.letter) == colour) return s.attribute;
  return colour;
}

}  // namespace blz::forms

#endif  // BLZ_PLATFORM_FORMSLIB_FORM_FORMAT_H_
