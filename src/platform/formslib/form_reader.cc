#include "platform/formslib/form_reader.h"

namespace blz::formslib {

namespace {

using forms::kHeaderBytes;

// Bytes [offset, offset + n) lie inside the form.
bool fits(std::size_t offset, std::size_t n, std::size_t limit) {
  return offset <= limit && n <= limit - offset;
}

}  // namespace

bool FormReader::read_header(FormHeader& h) const {
  if (limit_ < kHeaderBytes) return false;
  h.rows = form_[0];
  h.columns = form_[1];
  h.flags = form_[2];
  h.fill_colour = form_[3];
  h.label_colour = form_[12];
  h.field_colour = form_[13];
  return h.rows >= 1 && h.rows <= 25 && h.columns >= 1 && h.columns <= 80;
}

// Above the complexity limit on purpose: one case per element type, each with
// its bounds checks.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
ReadResult FormReader::read_element(const FormHeader& h, std::size_t offset,
                                    unsigned char& field_colour,
                                    FormElement& e) const {
  // A form may end without its end byte exactly at its last byte.
  if (offset == limit_) return ReadResult::kEnd;
  if (!fits(offset, 1, limit_)) return ReadResult::kDamaged;
  const unsigned char* p = form_ + offset;
  e = FormElement{};
  e.type = static_cast<char>(p[0]);
  e.offset = offset;
  auto own_colour = [&](unsigned char c) {
    return c == 0 ? h.label_colour : c;
  };
  auto place_ok = [&] {
    return e.row >= 1 && e.row <= h.rows && e.column >= 1 &&
           e.column <= h.columns;
  };
  switch (e.type) {
    case forms::kEnd: return ReadResult::kEnd;
    case forms::kColourElement:
      if (!fits(offset, 2, limit_)) return ReadResult::kDamaged;
      field_colour = p[1];
      e.colour = p[1];
      e.next = offset + 2;
      return ReadResult::kElement;
    case forms::kTextField:
    case forms::kButton:
    case forms::kCheckBox: {
      if (!fits(offset, 4, limit_)) return ReadResult::kDamaged;
      e.row = p[1];
      e.column = p[2];
      std::size_t name_length = std::size_t{p[3]} + 1;
      if (name_length > forms::kMaxNameLength) return ReadResult::kDamaged;
      if (!fits(offset, 4 + name_length + 1, limit_))
        return ReadResult::kDamaged;
      e.name =
          std::string_view(reinterpret_cast<const char*>(p + 4), name_length);
      e.width = p[4 + name_length];
      if (e.width < 1 || e.width > static_cast<int>(forms::kMaxFieldWidth))
        return ReadResult::kDamaged;
      e.text_offset = offset + 4 + name_length + 1;
      if (!fits(e.text_offset, static_cast<std::size_t>(e.width), limit_))
        return ReadResult::kDamaged;
      e.next = e.text_offset + e.width;
      e.colour = field_colour;
      return place_ok() ? ReadResult::kElement : ReadResult::kDamaged;
    }
    case forms::kLabel:
      if (!fits(offset, 5, limit_)) return ReadResult::kDamaged;
      e.row = p[1];
      e.column = p[2];
      e.colour = own_colour(p[3]);
      e.width = p[4];
      if (e.width < 1 || e.width > 80) return ReadResult::kDamaged;
      e.text_offset = offset + 5;
      if (!fits(e.text_offset, static_cast<std::size_t>(e.width), limit_))
        return ReadResult::kDamaged;
      e.next = e.text_offset + e.width;
      return place_ok() ? ReadResult::kElement : ReadResult::kDamaged;
    case forms::kFrame:
    case forms::kRectangle: {
      std::size_t size = e.type == forms::kFrame ? 7 : 6;
      if (!fits(offset, size, limit_)) return ReadResult::kDamaged;
      e.row = p[1];
      e.column = p[2];
      e.height = p[3];
      e.width = p[4];
      e.colour = own_colour(p[5]);
      if (e.type == forms::kFrame) e.style = p[6] == 2 ? 2 : 1;
      e.next = offset + size;
      if (e.height < 1 || e.width < 1) return ReadResult::kDamaged;
      return place_ok() ? ReadResult::kElement : ReadResult::kDamaged;
    }
    default: return ReadResult::kDamaged;
  }
}

}  // namespace blz::formslib
