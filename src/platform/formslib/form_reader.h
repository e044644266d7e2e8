// Reading a form (layout in platform/formslib/form_format.h) without trusting it.
//
// A form is read element by element and never further than the element
// asked for: field walks stop at the field they deliver, so a short form
// such as the 207-byte message line, which has no end byte of its own, is
// only read as far as its fields go. No read ever passes `limit` bytes (the
// 4096 of a form buffer); an element that would is damaged.
#ifndef BLZ_PLATFORM_FORMSLIB_FORM_READER_H_
#define BLZ_PLATFORM_FORMSLIB_FORM_READER_H_

#include <cstddef>
#include <string_view>

#include "platform/formslib/form_format.h"

namespace blz::formslib {

struct FormHeader {
  int rows = 0;     // 1-25
  int columns = 0;  // 1-80
  unsigned char flags = 0;
  unsigned char fill_colour = 0;
  unsigned char label_colour = 0;
  unsigned char field_colour = 0;
};

// One element. Rows and columns are the form's (from 1); `colour` is the
// element's own colour byte with 0 already replaced by the label colour, or
// for fields the field colour in force where the field stands.
struct FormElement {
  char type = forms::kEnd;
  std::size_t offset = 0;  // of the type byte
  std::size_t next = 0;    // offset of the element after it
  int row = 0, column = 0;
  int height = 0, width = 0;  // frames/rectangles; width also fields, labels
  unsigned char colour = 0;
  int style = 1;                // frames
  std::string_view name;        // fields
  std::size_t text_offset = 0;  // field value or label text
  bool is_field() const {
    return type == forms::kTextField || type == forms::kButton ||
           type == forms::kCheckBox;
  }
};

enum class ReadResult { kElement, kEnd, kDamaged };

class FormReader {
 public:
  FormReader(const char* form, std::size_t limit = forms::kFormBytes)
      : form_(reinterpret_cast<const unsigned char*>(form)), limit_(limit) {}

  // False when the header is damaged (too short, rows or columns out of
  // range).
  bool read_header(FormHeader& header) const;

  // The element at `offset` (14 for the first). `field_colour` is the field
  // colour in force before it and is updated by colour elements.
  ReadResult read_element(const FormHeader& header, std::size_t offset,
                          unsigned char& field_colour,
                          FormElement& element) const;

  // Walks every element from the first; false when the header or any
  // element is damaged. `visit(const FormElement&)` sees each one in order.
  template <typename Visit>
  bool for_each(FormHeader& header, Visit&& visit) const {
    if (!read_header(header)) return false;
    unsigned char colour = header.field_colour;
    std::size_t offset = forms::kHeaderBytes;
    for (;;) {
      FormElement e;
      switch (read_element(header, offset, colour, e)) {
        case ReadResult::kEnd: return true;
        case ReadResult::kDamaged: return false;
        case ReadResult::kElement: break;
      }
      visit(e);
      offset = e.next;
    }
  }

  // True when the whole form is sound.
  bool valid() const {
    FormHeader h;
    return for_each(h, [](const FormElement&) {});
  }

  const char* bytes() const { return reinterpret_cast<const char*>(form_); }
  std::size_t limit() const { return limit_; }

 private:
  const unsigned char* form_;
  std::size_t limit_;
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_FORM_READER_H_
