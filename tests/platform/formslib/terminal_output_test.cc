// The screen as bytes for a terminal, read back by a small terminal of the
// test's own that understands what xterm, vt100 and linux descriptions
// send: what it shows after each frame must be the screen, whatever the
// frames before it left behind.
#include "platform/formslib/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "platform/formslib/glyphs.h"
#include "shared/cp437.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace blz::formslib {
namespace {

// One cell as a terminal shows it.
struct Look {
  char32_t ch = U' ';
  bool line_set = false;  // ch is a VT100 line drawing letter
  int fg = -1, bg = -1;   // -1: the terminal's own
  bool bold = false, reverse = false;
  friend bool operator==(const Look&, const Look&) = default;
};

std::string describe(const Look& l) {
  std::string s = "'";
  append_utf8(s, l.ch);
  return s + "'" + (l.line_set ? " line" : "") + " fg " + std::to_string(l.fg) +
         " bg " + std::to_string(l.bg) + (l.bold ? " bold" : "") +
         (l.reverse ? " reverse" : "");
}

// Enough of a VT100/xterm to read what TerminalOutput writes.
class TestTerminal {
 public:
  TestTerminal(int height, int width, bool utf8)
      : rows_(height),
        columns_(width),
        utf8_(utf8),
        cells_(static_cast<std::size_t>(height * width)) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = escape(bytes, i + 1);
      } else if (b == 0x0e || b == 0x0f) {  // SO, SI: G1 or G0
        shifted_ = b == 0x0e;
        ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "control byte " << int{b};
        ++i;
      } else if (utf8_) {
        char32_t cp = 0;
        if (!decode_utf8(bytes, i, cp)) ADD_FAILURE() << "bad UTF-8";
        put(cp);
      } else {
        put(b);
        ++i;
      }
    }
  }

  const Look& at(int row, int column) const {  // from 1
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  bool shows_cursor() const { return shows_cursor_; }
  int row() const { return row_ + 1; }
  int column() const { return column_ + 1; }

 private:
  std::size_t escape(std::string_view s, std::size_t i) {
    if (i >= s.size()) return i;
    const char c = s[i];
    if (c == '(' || c == ')') {  // designate G0 / G1
      if (i + 1 < s.size())
        (c == '(' ? g0_graphics_ : g1_graphics_) = s[i + 1] == '0';
      return i + 2;
    }
    if (c != '[') {
      ADD_FAILURE() << "ESC " << c;
      return i + 1;
    }
    ++i;
    bool private_mode = false;
    if (i < s.size() && s[i] == '?') {
      private_mode = true;
      ++i;
    }
    std::vector<int> p;
    int n = -1;
    for (; i < s.size(); ++i) {
      const char d = s[i];
      if (d >= '0' && d <= '9') {
        n = (n < 0 ? 0 : n * 10) + (d - '0');
      } else if (d == ';') {
        p.push_back(n);
        n = -1;
      } else {
        p.push_back(n);
        command(d, p, private_mode);
        return i + 1;
      }
    }
    return i;
  }

  void command(char d, const std::vector<int>& p, bool private_mode) {
    auto arg = [&](std::size_t k, int dflt) {
      return k < p.size() && p[k] >= 0 ? p[k] : dflt;
    };
    if (private_mode) {
      if (arg(0, 0) == 25) shows_cursor_ = d == 'h';
      return;  // ?12 (blinking) and others: nothing to show
    }
    switch (d) {
      case 'H':
        row_ = arg(0, 1) - 1;
        column_ = arg(1, 1) - 1;
        pending_wrap_ = false;
        break;
      case 'J':  // from the cursor on; always sent after a home here
        for (Look& l : cells_) l = Look{};
        break;
      case 'm': sgr(p); break;
      default: ADD_FAILURE() << "CSI " << d;
    }
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k] < 0 ? 0 : p[k];
      if (v == 0) {
        pen_ = Look{};
      } else if (v == 1) {
        pen_.bold = true;
      } else if (v == 7) {
        pen_.reverse = true;
      } else if (v >= 30 && v <= 37) {
        pen_.fg = v - 30;
      } else if (v >= 40 && v <= 47) {
        pen_.bg = v - 40;
      } else if (v >= 90 && v <= 97) {
        pen_.fg = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        pen_.bg = v - 100 + 8;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? pen_.fg : pen_.bg) = p[k + 2];
        k += 2;
      } else if (v == 39) {
        pen_.fg = -1;
      } else if (v == 49) {
        pen_.bg = -1;
      } else {
        ADD_FAILURE() << "SGR " << v;
      }
    }
  }

  void put(char32_t ch) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      column_ = 0;
      ++row_;
    }
    if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
      ADD_FAILURE() << "character outside the terminal";
      return;
    }
    Look l = pen_;
    l.ch = ch;
    l.line_set = shifted_ ? g1_graphics_ : g0_graphics_;
    cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = l;
    if (column_ + 1 < columns_)
      ++column_;
    else
      pending_wrap_ = true;
  }

  int rows_, columns_;
  bool utf8_;
  std::vector<Look> cells_;
  Look pen_;
  int row_ = 0, column_ = 0;
  bool pending_wrap_ = false;
  bool shifted_ = false, g0_graphics_ = false, g1_graphics_ = true;
  bool shows_cursor_ = false;
};

// Row `row` of `screen` as a terminal whose character set lacks the German
// letters shows it: each spelled out in two cells, the row moved right by
// one for each until a blank followed by a blank, or a horizontal line
// followed by the same, gives the cell back; cut at column 80. `column_of`
// gets the terminal column of each screen column.
std::vector<Cell> spelled_row(const Screen& screen, int row,
                              std::vector<int>* column_of = nullptr) {
  std::vector<Cell> out;
  if (column_of) column_of->assign(kColumns + 1, 0);
  int owed = 0;
  for (int c = 1; c <= kColumns; ++c) {
    const Cell cell = screen.at(row, c);
    if (column_of)
      (*column_of)[c] = std::min(static_cast<int>(out.size()) + 1, kColumns);
    if (const char* two = spelled_letter(cell.byte)) {
      out.push_back({static_cast<unsigned char>(two[0]), cell.attribute});
      out.push_back({static_cast<unsigned char>(two[1]), cell.attribute});
      ++owed;
      continue;
    }
    const Cell next = screen.at(row, c + 1);
    const bool blank_pair = (cell.byte == ' ' || cell.byte == 0) &&
                            (next.byte == ' ' || next.byte == 0);
    const bool line_pair = line_glyph(cell.byte) == LineGlyph::kHorizontal &&
                           next.byte == cell.byte;
    if (owed > 0 && c < kColumns && (blank_pair || line_pair)) {
      --owed;
      continue;
    }
    out.push_back(cell);
  }
  out.resize(kColumns);
  return out;
}

// One terminal description and locale, as the terminal opens them.
struct Setting {
  const char* term;
  const char* locale;
  Palette palette;
};

class TerminalOutputTest : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    const Setting& s = GetParam();
    ASSERT_NE(std::setlocale(LC_CTYPE, s.locale), nullptr) << s.locale;
    utf8_ = std::string(s.locale).find("UTF-8") != std::string::npos;
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int error = 0;
    ASSERT_EQ(setupterm(s.term, fd, &error), OK) << s.term;
    close(fd);
    strings_ = TerminalStrings::from_terminfo();
    del_curterm(cur_term);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  // What the cell should look like on this terminal.
  Look expected(const Cell& cell, LineStyle style) const {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    Look l;
    const int fg = cell.attribute & 0x0F, bg = (cell.attribute >> 4) & 0x07;
    switch (GetParam().palette) {
      case Palette::kColour16:
        l.fg = kAnsi[fg & 7] + (fg & 8);
        l.bg = kAnsi[bg];
        break;
      case Palette::kColour8:
        if (bg != 0 || (fg & 7) != 0) {
          l.fg = kAnsi[fg & 7];
          l.bg = kAnsi[bg];
        }
        l.bold = (fg & 8) != 0;
        break;
      case Palette::kMono:
        l.reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
        l.bold = (fg & 8) != 0;
        break;
    }
    const LineGlyph line = line_glyph(cell.byte);
    if (line != LineGlyph::kNone && (style == LineStyle::kAscii || !utf8_)) {
      // The terminal's line character where its description has one.
      static constexpr char kLetters[] = " qxlkmjtuwvna0";
      const char letter = kLetters[static_cast<int>(line)];
      const std::string& pairs = strings_.line_chars;
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (style == LineStyle::kGraphic && pairs[i] == letter) {
          l.ch = static_cast<unsigned char>(pairs[i + 1]);
          l.line_set = true;
          return l;
        }
      }
      l.ch = static_cast<unsigned char>(ascii_glyph(line));
      return l;
    }
    if (utf8_) {
      l.ch = cell.byte == 0 ? U' ' : cp437_to_unicode(cell.byte);
      if (wcwidth(static_cast<wchar_t>(l.ch)) != 1) l.ch = U'?';
    } else {
      l.ch = cell.byte == 0                          ? U' '
             : cell.byte >= 0x20 && cell.byte < 0x7f ? cell.byte
             : ascii_stand_in(cell.byte) != 0
                 ? static_cast<char32_t>(ascii_stand_in(cell.byte))
                 : U'?';
    }
    return l;
  }

  // Draws `screen` and checks every cell and the cursor.
  void show_and_check(TerminalOutput& out, TestTerminal& term,
                      const Screen& screen, const Cursor& cursor,
                      LineStyle style, int left_out = 0, int rows = 25) {
    std::string bytes;
    out.frame(screen, cursor, left_out, rows, 80, bytes);
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << "padding sent";
    term.feed(bytes);
    // Without UTF-8 the German letters are spelled out.
    std::vector<int> cursor_columns;
    for (int r = 1; r <= kRows; ++r) {
      const int tr = terminal_row(r, left_out);
      if (tr == 0) continue;
      std::vector<int> column_of;
      const std::vector<Cell> shown = spelled_row(screen, r, &column_of);
      if (r == cursor.row) cursor_columns = column_of;
      for (int c = 1; c <= kColumns; ++c) {
        const Look want =
            expected(utf8_ ? screen.at(r, c) : shown[c - 1], style);
        const Look& got = term.at(tr, c);
        if (got == want) continue;
        // The last cell of a terminal that wraps at once stays unwritten.
        if (tr == rows && c == 80 && strings_.auto_margins &&
            !strings_.late_wrap)
          continue;
        ADD_FAILURE() << "row " << r << " column " << c << ": " << describe(got)
                      << " instead of " << describe(want);
        return;
      }
    }
    // (A terminal that cannot hide its cursor always shows it.)
    if (!strings_.hide_cursor.empty()) {
      EXPECT_EQ(term.shows_cursor(), cursor.visible);
    }
    if (cursor.visible) {
      EXPECT_EQ(term.row(), terminal_row(cursor.row, left_out));
      EXPECT_EQ(term.column(),
                utf8_ ? cursor.column : cursor_columns[cursor.column]);
    }
  }

  TerminalStrings strings_;
  bool utf8_ = true;
};

// Random screens, then random changes of a few cells, a line or a block,
// in random attributes, with line characters and the cursor on and off.
TEST_P(TerminalOutputTest, EveryFrameShowsTheScreen) {
  std::mt19937 rng(17);
  auto any = [&](int n) {
    return static_cast<int>(rng() % static_cast<unsigned>(n));
  };
  const unsigned char kBytes[] = {' ',  'A',  'z',  '0',  0x81, 0x84, 0xE1,
                                  0xB3, 0xC4, 0xDA, 0xCD, 0xBA, 0xDB, 0xB1,
                                  0x00, 0x7F, 0x01, 0xFE, 0x18, 0x11};
  for (LineStyle style : {LineStyle::kGraphic, LineStyle::kAscii}) {
    TerminalOutput out(strings_, GetParam().palette, utf8_, style);
    TestTerminal term(25, 80, utf8_);
    Screen screen;
    Cursor cursor;
    for (int frame = 0; frame < 150; ++frame) {
      const int changes = any(4);
      for (int k = 0; k < (frame == 0 ? 2000 : 1 + any(40)); ++k) {
        const unsigned char attribute =
            static_cast<unsigned char>(any(4) == 0 ? any(256) : 0x1F);
        const unsigned char byte = kBytes[any(sizeof kBytes)];
        if (changes == 1) {  // a whole line in one attribute
          screen.fill(1 + any(25), 1, 1, 80, byte, attribute);
          break;
        }
        screen.put(1 + any(25), 1 + any(80), byte, attribute);
      }
      cursor = any(3) == 0 ? Cursor{true, 1 + any(25), 1 + any(80)} : Cursor{};
      if (frame % 50 == 49) out.invalidate();
      show_and_check(out, term, screen, cursor, style);
      if (HasFailure()) return;
    }
  }
}

TEST_P(TerminalOutputTest, OnlyWhatChangedIsWritten) {
  TerminalOutput out(strings_, GetParam().palette, utf8_, LineStyle::kGraphic);
  TestTerminal term(25, 80, utf8_);
  Screen screen;
  screen.fill(1, 1, 25, 80, ' ', 0x1F);
  show_and_check(out, term, screen, Cursor{}, LineStyle::kGraphic);
  std::string bytes;
  out.frame(screen, Cursor{}, 0, 25, 80, bytes);
  EXPECT_EQ(bytes, "") << "an unchanged screen";
  screen.write(7, 11, "XY", 0x1F);
  out.frame(screen, Cursor{}, 0, 25, 80, bytes);
  term.feed(bytes);
  // One cursor move and the two characters.
  EXPECT_LE(bytes.size(), std::size_t{12}) << bytes;
  EXPECT_EQ(term.at(7, 11).ch, U'X');
  EXPECT_EQ(term.at(7, 12).ch, U'Y');
}

// On 24 rows the row left out is not drawn and the rows below it move up.
TEST_P(TerminalOutputTest, LeftOutRowOn24Rows) {
  TerminalOutput out(strings_, GetParam().palette, utf8_, LineStyle::kGraphic);
  TestTerminal term(24, 80, utf8_);
  Screen screen;
  for (int r = 1; r <= kRows; ++r)
    screen.write(r, 1, "row " + std::to_string(r), 0x07);
  show_and_check(out, term, screen, Cursor{true, 25, 3}, LineStyle::kGraphic,
                 12, 24);
  EXPECT_EQ(term.at(12, 5).ch, U'1');  // "row 13"
  EXPECT_EQ(term.at(12, 6).ch, U'3');
  EXPECT_EQ(term.at(24, 6).ch, U'5');  // "row 25" on the last one
}

TEST_P(TerminalOutputTest, NoticeClearsAndTheNextFrameDrawsAll) {
  TerminalOutput out(strings_, GetParam().palette, utf8_, LineStyle::kGraphic);
  TestTerminal term(25, 80, utf8_);
  Screen screen;
  screen.fill(1, 1, 25, 80, '#', 0x4E);
  show_and_check(out, term, screen, Cursor{true, 2, 2}, LineStyle::kGraphic);
  std::string bytes;
  out.notice({"Das Fenster", "ist zu klein."}, 11, 8, bytes);
  term.feed(bytes);
  EXPECT_EQ(term.at(12, 1).ch, U'D');
  EXPECT_EQ(term.at(12, 8).ch, U's');  // cut to 8 columns
  EXPECT_EQ(term.at(12, 9), Look{});
  EXPECT_EQ(term.at(13, 1).ch, U'i');
  if (!strings_.hide_cursor.empty()) {
    EXPECT_FALSE(term.shows_cursor());
  }
  show_and_check(out, term, screen, Cursor{true, 2, 2}, LineStyle::kGraphic);
}

// Where the locale lacks them, ä is "ae", ß "ss" and so on: what follows
// moves right and takes the cell back at the next two blanks or two
// horizontal lines, so that the field or frame after it stays in place; the
// cursor and the pointer follow the letters.
TEST_P(TerminalOutputTest, LettersTheLocaleLacksAreSpelledOut) {
  TerminalOutput out(strings_, GetParam().palette, utf8_, LineStyle::kGraphic);
  TestTerminal term(25, 80, utf8_);
  Screen screen;
  screen.write(4, 1,
               "Stra\xE1"
               "e  50667|",
               0x07);
  screen.write(5, 1, "\x8E\x99\x9A\x84\x94\x81\xE1        |", 0x07);
  screen.write(6, 1, "\xC4\xC4 L\x94schen \xC4\xC4\xBF", 0x07);
  screen.write(7, 1, "Bild\x18 Bild\x19 \x1B\x1A \x01", 0x07);
  const Cursor cursor{true, 4, 6};  // on the "e" after the ß
  show_and_check(out, term, screen, cursor, LineStyle::kGraphic);
  if (utf8_) {  // shown as they are, nothing moved
    EXPECT_EQ(term.at(4, 5).ch, U'\u00df');
    EXPECT_EQ(term.at(4, 14).ch, U'|');
    EXPECT_EQ(out.screen_column(4, 7), 7);
    return;
  }
  auto text = [&](int row, int from, int to) {
    std::string t;
    for (int c = from; c <= to; ++c) t += static_cast<char>(term.at(row, c).ch);
    return t;
  };
  EXPECT_EQ(text(4, 1, 14), "Strasse 50667|");
  EXPECT_EQ(text(5, 1, 16), "AeOeUeaeoeuess |");
  EXPECT_EQ(text(6, 4, 11), "Loeschen");
  EXPECT_EQ(text(7, 1, 16), "Bild^ Bildv <> ?");
  EXPECT_EQ(term.at(6, 13), expected(screen.at(6, 13), LineStyle::kGraphic));
  EXPECT_EQ(term.column(), 7);
  EXPECT_EQ(out.screen_column(4, 5), 5);  // both halves of the ß
  EXPECT_EQ(out.screen_column(4, 6), 5);
  EXPECT_EQ(out.screen_column(4, 7), 6);
  EXPECT_EQ(out.screen_column(4, 9), 9);  // the blank given back before it
  EXPECT_EQ(out.screen_column(7, 30), 30);
  // A change in front of a spelled-out letter redraws what moved.
  screen.write(4, 1, "\x99", 0x07);
  show_and_check(out, term, screen, cursor, LineStyle::kGraphic);
  EXPECT_EQ(text(4, 1, 15), "Oetrasse 50667|");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalOutputTest,
    ::testing::Values(Setting{"xterm-256color", "C.UTF-8", Palette::kColour16},
                      Setting{"xterm", "C.UTF-8", Palette::kColour8},
                      Setting{"linux", "C", Palette::kColour8},
                      Setting{"vt100", "C", Palette::kMono}),
    [](const auto& info) {
      std::string name = info.param.term;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
}  // namespace blz::formslib
