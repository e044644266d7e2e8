#include "platform/formslib/terminal_output.h"

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/formslib/glyphs.h"
#include "platform/formslib/terminal_type.h"
#include "shared/cp437.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

namespace blz::formslib {

namespace {

// A terminfo string without its padding delays ("$<5>", "$<2*/>"): the
// terminals that need them are long gone, and the bytes would only be
// waited out.
std::string without_padding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && (std::strchr("0123456789.*/", *end) != nullptr))
        ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (!is_string_capability(s)) return {};
  return without_padding(s);
}

bool flag(const char* name) { return tigetflag(name) > 0; }

// The string `templ` with its parameters (terminfo's own language).
std::string with_parameters(const std::string& templ, int a, int b = 0) {
  if (templ.empty()) return {};
  const char* s = tiparm(templ.c_str(), a, b);
  return s != nullptr ? without_padding(s) : std::string();
}

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) to ANSI ones.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The older colour strings number red and blue the other way round.
int old_colour_number(int ansi) {
  static constexpr int kTable[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                     8, 12, 10, 14, 9, 13, 11, 15};
  return ansi >= 0 && ansi < 16 ? kTable[ansi] : ansi;
}

// The VT100 line drawing letter of a line character.
char vt100_letter(LineGlyph g) {
  switch (g) {
    case LineGlyph::kHorizontal: return 'q';
    case LineGlyph::kVertical: return 'x';
    case LineGlyph::kUpperLeft: return 'l';
    case LineGlyph::kUpperRight: return 'k';
    case LineGlyph::kLowerLeft: return 'm';
    case LineGlyph::kLowerRight: return 'j';
    case LineGlyph::kTeeRight: return 't';
    case LineGlyph::kTeeLeft: return 'u';
    case LineGlyph::kTeeDown: return 'w';
    case LineGlyph::kTeeUp: return 'v';
    case LineGlyph::kCross: return 'n';
    case LineGlyph::kShade: return 'a';
    case LineGlyph::kBlock: return '0';
    case LineGlyph::kNone: break;
  }
  return 0;
}

constexpr char kAnsiCursorAddress[] = "\033[%i%p1%d;%p2%dH";

void append_number(std::string& out, int n) {
  char digits[12];
  int i = 0;
  do {
    digits[i++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (i > 0) out += digits[--i];
}

}  // namespace

TerminalStrings TerminalStrings::from_terminfo() {
  TerminalStrings t;
  t.clear_screen = capability("clear");
  t.cursor_address = capability("cup");
  t.plain = capability("sgr0");
  t.bold = capability("bold");
  t.reverse = capability("rev");
  t.hide_cursor = capability("civis");
  t.show_cursor = capability("cnorm");
  t.line_set_on = capability("smacs");
  t.line_set_off = capability("rmacs");
  t.line_chars = capability("acsc");
  t.foreground = capability("setaf");
  t.background = capability("setab");
  t.ansi_colours = !t.foreground.empty();
  if (!t.ansi_colours) {
    t.foreground = capability("setf");
    t.background = capability("setb");
  }
  t.auto_margins = flag("am");
  t.late_wrap = flag("xenl");
  t.moves_in_modes = flag("msgr");
  return t;
}

int terminal_row(int row, int left_out) {
  if (left_out == 0) return row;
  if (row == left_out) return 0;
  return row < left_out ? row : row - 1;
}

TerminalOutput::TerminalOutput(TerminalStrings strings, Palette palette,
                               bool utf8, LineStyle style)
    : strings_(std::move(strings)),
      palette_(palette),
      utf8_(utf8),
      style_(style) {
  build_glyphs();
  build_styles();
}

void TerminalOutput::set_line_style(LineStyle style) {
  if (style == style_) return;
  style_ = style;
  build_glyphs();
  valid_ = false;
}

// Above the complexity limit on purpose: one decision per glyph kind: what the
// terminal and the locale can show.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void TerminalOutput::build_glyphs() {
  uses_line_set_ = false;
  spells_out_ = false;
  spelled_.fill(nullptr);
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    g = Glyph{};
    auto set = [&g](std::string_view bytes, bool line_set) {
      std::memcpy(g.bytes, bytes.data(), bytes.size());
      g.length = static_cast<unsigned char>(bytes.size());
      g.line_set = line_set;
    };
    const auto byte = static_cast<unsigned char>(b);
    const LineGlyph line = line_glyph(byte);
    if (line != LineGlyph::kNone && (style_ == LineStyle::kAscii || !utf8_)) {
      if (style_ == LineStyle::kGraphic && !strings_.line_set_on.empty()) {
        const std::string& pairs = strings_.line_chars;
        const char letter = vt100_letter(line);
        bool found = false;
        for (std::size_t i = 0; i + 1 < pairs.size() && !found; i += 2) {
          if (pairs[i] == letter) {
            set(std::string_view(&pairs[i + 1], 1), true);
            found = uses_line_set_ = true;
          }
        }
        if (found) continue;
      }
      const char ascii = ascii_glyph(line);
      set(std::string_view(&ascii, 1), false);
      continue;
    }
    wchar_t wc = b == 0 ? L' ' : static_cast<wchar_t>(cp437_to_unicode(byte));
    if (!utf8_ && wcwidth(wc) != 1)
      wc = b < 0x80 && b >= 0x20 ? static_cast<wchar_t>(b) : L'?';
    if (wcwidth(wc) != 1) wc = L'?';
    std::string bytes;
    if (utf8_) {
      append_utf8(bytes, static_cast<char32_t>(wc));
    } else {
      char mb[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t n = std::wcrtomb(mb, wc, &state);
      bytes = n == static_cast<std::size_t>(-1) || n > sizeof g.bytes
                  ? std::string("?")
                  : std::string(mb, n);
      if (bytes == "?" && byte != '?' && spelled_letter(byte) != nullptr) {
        spelled_[b] = spelled_letter(byte);
        spells_out_ = true;
      } else if (bytes == "?" && ascii_stand_in(byte) != 0) {
        bytes = std::string(1, ascii_stand_in(byte));
      }
    }
    set(bytes, false);
  }
}

const Screen& TerminalOutput::lay_out(const Screen& screen) {
  auto blank = [](unsigned char b) { return b == ' ' || b == 0; };
  for (int r = 1; r <= kRows; ++r) {
    auto& to_terminal = terminal_column_[r];
    auto& to_screen = screen_column_[r];
    int at = 1;    // the next terminal column
    int owed = 0;  // cells the row has moved right
    auto place = [&](unsigned char byte, unsigned char attribute, int from) {
      if (at <= kColumns) {
        laid_out_.put(r, at, byte, attribute);
        to_screen[at] = static_cast<unsigned char>(from);
      }
      ++at;
    };
    for (int c = 1; c <= kColumns; ++c) {
      const Cell cell = screen.at(r, c);
      to_terminal[c] = static_cast<unsigned char>(std::min(at, kColumns));
      if (const char* letters = spelled_[cell.byte]) {
        place(static_cast<unsigned char>(letters[0]), cell.attribute, c);
        place(static_cast<unsigned char>(letters[1]), cell.attribute, c);
        ++owed;
        continue;
      }
      // A blank or a horizontal line followed by another is given up to
      // what the row owes.
      const Cell next = screen.at(r, c + 1);
      const bool spare =
          c < kColumns && ((blank(cell.byte) && blank(next.byte)) ||
                           (line_glyph(cell.byte) == LineGlyph::kHorizontal &&
                            next.byte == cell.byte));
      if (owed > 0 && spare) {
        --owed;
        continue;
      }
      place(cell.byte, cell.attribute, c);
    }
  }
  return laid_out_;
}

int TerminalOutput::screen_column(int row, int column) const {
  if (!spells_out_ || row < 1 || row > kRows || column < 1 || column > kColumns)
    return column;
  return screen_column_[row][column];
}

void TerminalOutput::build_styles() {
  // Each colour's string made once (16 foregrounds, 8 backgrounds) and
  // shared by the attributes that use it: terminfo's parameter language,
  // run 512 times, took longer than the rest of the terminal's start.
  std::array<std::string, 16> foreground, background;
  for (int c = 0; c < 16; ++c) {
    const int n = strings_.ansi_colours ? c : old_colour_number(c);
    foreground[c] = with_parameters(strings_.foreground, n);
    if (c < 8) background[c] = with_parameters(strings_.background, n);
  }
  for (int a = 0; a < 256; ++a) {
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    bool bold = false, reverse = false;
    int fg_colour = -1, bg_colour = -1;  // -1: the terminal's own
    switch (palette_) {
      case Palette::kColour16:
        fg_colour = kAnsiColour[fg & 7] + (fg & 8);
        bg_colour = kAnsiColour[bg];
        break;
      case Palette::kColour8:
        // Black on black is curses' pair 0: the terminal's own colours.
        if (bg != 0 || (fg & 7) != 0) {
          fg_colour = kAnsiColour[fg & 7];
          bg_colour = kAnsiColour[bg];
        }
        bold = (fg & 8) != 0;
        break;
      case Palette::kMono:
        reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
        bold = (fg & 8) != 0;
        break;
    }
    std::string colours;
    if (fg_colour >= 0)
      colours = foreground[fg_colour] + background[bg_colour];
    std::string full = strings_.plain;
    if (bold) full += strings_.bold;
    if (reverse) full += strings_.reverse;
    full += colours;
    full_style_[a] = std::move(full);
    has_modes_[a] = bold || reverse;
    colour_style_[a] = has_modes_[a] ? std::string() : colours;
  }
}

void TerminalOutput::reset(std::string& out) {
  out += strings_.plain;
  attribute_ = -1;
  line_set_ = -1;
}

void TerminalOutput::move_to(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  // Some terminals cannot move the cursor with bold or reverse on.
  if (!strings_.moves_in_modes && attribute_ >= 0 && has_modes_[attribute_])
    reset(out);
  if (strings_.cursor_address == kAnsiCursorAddress) {
    out += "\033[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
  } else {
    out += with_parameters(strings_.cursor_address, row, column);
  }
  row_ = row;
  column_ = column;
}

void TerminalOutput::use_style(unsigned char attribute, std::string& out) {
  if (attribute_ == attribute) return;
  if (attribute_ >= 0 && !has_modes_[attribute_] &&
      !colour_style_[attribute].empty()) {
    out += colour_style_[attribute];
  } else {
    out += full_style_[attribute];
    line_set_ = -1;  // the reset may leave the line drawing set, or not
  }
  attribute_ = attribute;
}

void TerminalOutput::use_line_set(bool on, std::string& out) {
  if (!uses_line_set_ || line_set_ == (on ? 1 : 0)) return;
  out += on ? strings_.line_set_on : strings_.line_set_off;
  line_set_ = on ? 1 : 0;
}

void TerminalOutput::put_cell(const Cell& cell, int columns, std::string& out) {
  const Glyph& g = glyphs_[cell.byte];
  use_style(cell.attribute, out);
  use_line_set(g.line_set, out);
  out.append(g.bytes, g.length);
  // After the last column the cursor waits to wrap, or has wrapped.
  column_ = column_ + 1 < columns ? column_ + 1 : -1;
  if (column_ < 0) row_ = -1;
}

void TerminalOutput::show_cursor(bool visible, std::string& out) {
  if (cursor_visible_ == (visible ? 1 : 0)) return;
  out += visible ? strings_.show_cursor : strings_.hide_cursor;
  cursor_visible_ = visible ? 1 : 0;
}

// Above the complexity limit on purpose: one pass over the changed cells, with
// the attribute, glyph and cursor moves each needs.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void TerminalOutput::frame(const Screen& screen, const Cursor& cursor,
                           int left_out, int rows, int columns,
                           std::string& out) {
  const bool all = !valid_;
  const Screen& drawn = spells_out_ ? lay_out(screen) : screen;
  if (all) {
    reset(out);
    out += strings_.clear_screen;
    row_ = column_ = 0;
  }
  const int width = std::min(kColumns, columns);
  for (int r = 1; r <= kRows; ++r) {
    const int tr = terminal_row(r, left_out);
    if (tr == 0 || tr > rows) continue;
    // Most rows of a page turn stay as they are.
    if (!all && Screen::same_row(drawn, shown_, r, width)) continue;
    for (int c = 1; c <= width; ++c) {
      const Cell cell = drawn.at(r, c);
      if (!all && shown_.at(r, c) == cell) continue;
      // A cell in the last column of the last row would scroll a terminal
      // that wraps at once.
      if (tr == rows && c == columns && strings_.auto_margins &&
          !strings_.late_wrap)
        continue;
      // A short gap of unchanged cells in the attribute in force is
      // written over rather than moved across.
      if (row_ == tr - 1 && column_ >= 0 && column_ < c - 1 &&
          c - 1 - column_ <= 4) {
        bool cheap = true;
        for (int g = column_ + 1; g < c && cheap; ++g) {
          const Cell gap = drawn.at(r, g);
          cheap = gap.attribute == attribute_ &&
                  glyphs_[gap.byte].line_set == (line_set_ == 1);
        }
        for (int g = column_ + 1; g < c && cheap; ++g)
          put_cell(drawn.at(r, g), columns, out);
      }
      move_to(tr - 1, c - 1, out);
      put_cell(cell, columns, out);
      shown_.put(r, c, cell.byte, cell.attribute);
    }
  }
  valid_ = true;
  const int cursor_row =
      cursor.visible ? terminal_row(cursor.row, left_out) : 0;
  if (cursor_row > 0 && cursor_row <= rows) {
    const int cursor_column =
        spells_out_ && Screen::inside(cursor.row, cursor.column)
            ? terminal_column_[cursor.row][cursor.column]
            : cursor.column;
    move_to(cursor_row - 1, cursor_column - 1, out);
    show_cursor(true, out);
  } else {
    show_cursor(false, out);
  }
}

void TerminalOutput::notice(std::initializer_list<std::string_view> lines,
                            int first_row, int columns, std::string& out) {
  reset(out);
  out += strings_.clear_screen;
  row_ = column_ = 0;
  int row = first_row;
  for (std::string_view line : lines) {
    if (row < 0) {  // a terminal of one row
      ++row;
      continue;
    }
    move_to(row++, 0, out);
    // Cut to the width in characters (UTF-8 continuation bytes take none).
    int shown = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      const bool starts = !utf8_ || (b & 0xC0) != 0x80;
      if (starts && shown == columns) break;
      if (starts) ++shown;
      out += line[i];
    }
    row_ = column_ = -1;
  }
  show_cursor(false, out);
  valid_ = false;
}

void TerminalOutput::finish(std::string& out) {
  reset(out);
  use_line_set(false, out);
}

}  // namespace blz::formslib
