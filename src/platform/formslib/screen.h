// The virtual text screen: 25 rows of 80 cells, each a CP437 byte and a PC
// text attribute (background * 16 + foreground). Everything the library
// draws goes here first; the terminal shows a copy of it.
#ifndef BLZ_PLATFORM_FORMSLIB_SCREEN_H_
#define BLZ_PLATFORM_FORMSLIB_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace blz::formslib {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::size_t kScreenBytes =
    std::size_t{2} * kRows * kColumns;  // 4000

struct Cell {
  unsigned char byte = ' ';
  unsigned char attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "cells compare as their two bytes");

class Screen {
 public:
  Screen() { clear(); }

  // All cells: spaces in light grey on black.
  void clear();

  // Rows and columns count from 1. Cells outside the screen are ignored
  // (reads give a blank cell), so callers may clip by drawing.
  static bool inside(int row, int column) {
    return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  }
  void put(int row, int column, unsigned char byte, unsigned char attribute);
  void set_attribute(int row, int column, unsigned char attribute);
  Cell at(int row, int column) const {
    if (!inside(row, column)) return Cell{};
    return cells_[(row - 1) * kColumns + column - 1];
  }
  // `text` from (row, column) on, one cell per byte, cut at the right edge.
  void write(int row, int column, std::string_view text,
             unsigned char attribute);
  // The rectangle filled with `byte` in `attribute` (clipped).
  void fill(int row, int column, int height, int width, unsigned char byte,
            unsigned char attribute);

  // The 4000 bytes of fdgetscreen/fdputscreen: row by row, byte then
  // attribute for every cell.
  void save(char* out) const;
  void load(const char* in);

  // One row as UTF-8 (80 characters) and the whole screen as 25 such lines
  // joined by '\n'.
  std::string line_utf8(int row) const;
  std::string text_utf8() const;

  const Cell* cells() const { return cells_; }
  // True when the first `width` cells of `row` hold the same in both.
  static bool same_row(const Screen& a, const Screen& b, int row, int width) {
    if (width <= 0) return true;
    const std::size_t first = static_cast<std::size_t>(row - 1) * kColumns;
    return std::memcmp(a.cells_ + first, b.cells_ + first,
                       static_cast<std::size_t>(width) * sizeof(Cell)) == 0;
  }
  friend bool operator==(const Screen& a, const Screen& b);

 private:
  Cell cells_[kRows * kColumns];
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_SCREEN_H_
