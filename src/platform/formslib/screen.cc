#include "platform/formslib/screen.h"

#include <algorithm>

#include "shared/cp437.h"

namespace blz::formslib {

void Screen::clear() {
  for (Cell& c : cells_) c = Cell{};
}

void Screen::put(int row, int column, unsigned char byte,
                 unsigned char attribute) {
  if (!inside(row, column)) return;
  cells_[(row - 1) * kColumns + column - 1] = Cell{byte, attribute};
}

void Screen::set_attribute(int row, int column, unsigned char attribute) {
  if (!inside(row, column)) return;
  cells_[(row - 1) * kColumns + column - 1].attribute = attribute;
}

void Screen::write(int row, int column, std::string_view text,
                   unsigned char attribute) {
  if (row < 1 || row > kRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c > kColumns) break;
    put(row, c, static_cast<unsigned char>(text[i]), attribute);
  }
}

void Screen::fill(int row, int column, int height, int width,
                  unsigned char byte, unsigned char attribute) {
  int r0 = std::max(row, 1), r1 = std::min(row + height - 1, kRows);
  int c0 = std::max(column, 1), c1 = std::min(column + width - 1, kColumns);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      cells_[(r - 1) * kColumns + c - 1] = Cell{byte, attribute};
}

void Screen::save(char* out) const {
  for (const Cell& c : cells_) {
    *out++ = static_cast<char>(c.byte);
    *out++ = static_cast<char>(c.attribute);
  }
}

void Screen::load(const char* in) {
  for (Cell& c : cells_) {
    c.byte = static_cast<unsigned char>(*in++);
    c.attribute = static_cast<unsigned char>(*in++);
  }
}

std::string Screen::line_utf8(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int c = 1; c <= kColumns; ++c) {
    unsigned char b = at(row, c).byte;
    // The NUL byte shows as a blank cell.
    append_utf8(out, b == 0 ? U' ' : cp437_to_unicode(b));
  }
  return out;
}

std::string Screen::text_utf8() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    if (r > 1) out += '\n';
    out += line_utf8(r);
  }
  return out;
}

bool operator==(const Screen& a, const Screen& b) {
  return std::equal(a.cells_, a.cells_ + std::ptrdiff_t{kRows} * kColumns,
                    b.cells_);
}

}  // namespace blz::formslib
