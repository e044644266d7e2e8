// Test helper: the elements of a compiled form, read back with the forms
// library's own reader.
#ifndef BLZ_TESTS_MASKS_FORM_DUMP_H_
#define BLZ_TESTS_MASKS_FORM_DUMP_H_

#include <string>
#include <vector>

#include "platform/formslib/form_reader.h"

namespace blz::maskc::testing {

struct ReadElement {
  char type;
  int row, column, height, width;
  unsigned char colour;
  int style;
  std::string name;
  std::string text;  // field value or label text (code page 437)
};

struct ReadForm {
  bool valid = false;
  formslib::FormHeader header;
  std::vector<ReadElement> elements;

  const ReadElement* field(const std::string& name) const {
    for (const auto& e : elements)
      if (e.name == name && (e.type == '1' || e.type == 'T' || e.type == '9'))
        return &e;
    return nullptr;
  }
  std::vector<const ReadElement*> of_type(char type) const {
    std::vector<const ReadElement*> out;
    for (const auto& e : elements)
      if (e.type == type) out.push_back(&e);
    return out;
  }
};

// Reads `stored` (a form without its trailing spaces) the way a zone hands
// it to the library: padded with spaces to 4096 bytes.
inline ReadForm read_form(const std::string& stored) {
  std::string buffer = stored;
  buffer.resize(forms::kFormBytes, ' ');
  formslib::FormReader reader(buffer.data());
  ReadForm out;
  out.valid = reader.for_each(out.header, [&](const formslib::FormElement& e) {
    ReadElement r{e.type,  e.row,    e.column, e.height,
                  e.width, e.colour, e.style,  std::string(e.name),
                  {}};
    if (e.is_field() || e.type == forms::kLabel)
      r.text.assign(buffer.data() + e.text_offset, e.width);
    out.elements.push_back(std::move(r));
  });
  return out;
}

}  // namespace blz::maskc::testing

#endif  // BLZ_TESTS_MASKS_FORM_DUMP_H_
