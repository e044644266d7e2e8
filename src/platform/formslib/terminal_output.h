// The virtual screen as bytes for one terminal: its own control strings
// (terminfo), written by us rather than through curses' screen update.
//
// TerminalOutput keeps what the terminal shows as it was left by the bytes
// it made (the cells, the cursor place, the attributes in force) and turns a
// new frame into the bytes that change only what differs: one cursor move
// per run of changed cells, attributes set when they change, the cursor
// shown or hidden only when that changes. A frame is appended to a string,
// so that the caller writes it at once.
//
// Colours: the 16 PC colours map to the terminal's (kColour16; bright ones
// as bold where it has only 8, kColour8); without colours light backgrounds
// show reversed and bright text bold (kMono). CP437 is shown as Unicode in a
// UTF-8 locale, otherwise in the locale's own characters with lines and
// blocks from the terminal's line drawing set; LineStyle::kAscii draws lines
// and blocks as + - | #. German letters the locale lacks are spelled out
// (ä as "ae", ß as "ss"): the rest of the row moves right by a cell for each
// and takes the cell back at the next run of blanks or of horizontal lines,
// so that columns and frames further on stay where they are (what still
// runs past column 80 is cut); arrows show as ^ v > <. Other characters
// the terminal cannot show in one cell show as '?'.
#ifndef BLZ_PLATFORM_FORMSLIB_TERMINAL_OUTPUT_H_
#define BLZ_PLATFORM_FORMSLIB_TERMINAL_OUTPUT_H_

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/formslib/screen.h"
#include "platform/formslib/terminal.h"

namespace blz::formslib {

enum class Palette { kMono, kColour8, kColour16 };

// What drawing needs of a terminal description. Strings without the
// padding delays of old terminals; empty when the terminal lacks them.
struct TerminalStrings {
  std::string clear_screen;    // clears and puts the cursor home
  std::string cursor_address;  // parameterised: row, column from 0
  std::string plain;           // all attributes off (sgr0)
  std::string bold, reverse;
  std::string hide_cursor, show_cursor;
  std::string line_set_on, line_set_off;  // smacs, rmacs
  std::string line_chars;                 // acsc: pairs of VT100 letter, own
  // Colours: ANSI numbers (setaf/setab), else the older ones (setf/setb).
  std::string foreground, background;
  bool ansi_colours = true;
  bool auto_margins = false;   // am
  bool late_wrap = false;      // xenl: no wrap until the next character
  bool moves_in_modes = true;  // msgr: the cursor may move with bold on

  // The description curses has current (after newterm or setupterm).
  static TerminalStrings from_terminfo();
};

// The terminal row (from 1) of screen row `row`, 0 when it is not shown:
// `left_out` is the screen row left out of a 24-row terminal (0: none).
int terminal_row(int row, int left_out);

class TerminalOutput {
 public:
  TerminalOutput(TerminalStrings strings, Palette palette, bool utf8,
                 LineStyle style);

  void set_line_style(LineStyle style);
  // Forgets what the terminal shows: the next frame clears it, draws every
  // cell and shows or hides the cursor.
  void invalidate() {
    valid_ = false;
    cursor_visible_ = -1;
  }
  bool valid() const { return valid_; }

  // Appends the bytes that make a terminal of `rows` x `columns` show
  // `screen` (rows mapped by terminal_row with `left_out`) with `cursor`.
  void frame(const Screen& screen, const Cursor& cursor, int left_out, int rows,
             int columns, std::string& out);
  // The screen column that terminal column `column` of screen row `row`
  // (both from 1) showed in the last frame: the same column, unless letters
  // were spelled out before it in that row.
  int screen_column(int row, int column) const;
  // Appends the bytes of a cleared terminal showing `lines` (UTF-8 or
  // ASCII as the locale allows), one under the other from row `first_row`
  // (from 0), cut to `columns`, cursor hidden. The next frame draws all.
  void notice(std::initializer_list<std::string_view> lines, int first_row,
              int columns, std::string& out);
  // Appends what leaves the terminal in plain attributes and the normal
  // character set, before it is given back.
  void finish(std::string& out);

 private:
  struct Glyph {
    char bytes[8];
    unsigned char length = 0;
    bool line_set = false;  // from the terminal's line drawing set
  };
  void build_glyphs();
  // `screen` with the spelled-out letters laid out in it (laid_out_), and
  // the columns' maps both ways.
  const Screen& lay_out(const Screen& screen);
  void build_styles();
  void move_to(int row, int column, std::string& out);
  void use_style(unsigned char attribute, std::string& out);
  void use_line_set(bool on, std::string& out);
  void put_cell(const Cell& cell, int columns, std::string& out);
  void show_cursor(bool visible, std::string& out);
  void reset(std::string& out);  // plain attributes, state unknown

  TerminalStrings strings_;
  Palette palette_;
  bool utf8_;
  LineStyle style_;
  std::array<Glyph, 256> glyphs_{};
  bool uses_line_set_ = false;  // some glyph comes from the line set
  // The letters spelled out (null: drawn as their glyph), and whether any
  // is; then frames are drawn from the laid-out screen.
  std::array<const char*, 256> spelled_{};
  bool spells_out_ = false;
  Screen laid_out_;
  // Per screen row, from 1: the terminal column of each screen column, and
  // the screen column of each terminal column.
  std::array<std::array<unsigned char, kColumns + 1>, kRows + 1>
      terminal_column_{};
  std::array<std::array<unsigned char, kColumns + 1>, kRows + 1>
      screen_column_{};
  // Per PC attribute: the bytes that set it from any state (they begin
  // with `plain`), and, where it has colours and neither bold nor reverse,
  // the colours alone.
  std::array<std::string, 256> full_style_;
  std::array<std::string, 256> colour_style_;
  std::array<bool, 256> has_modes_{};

  bool valid_ = false;
  Screen shown_;                // what the terminal shows, where valid_
  int row_ = -1, column_ = -1;  // the cursor; -1: not known
  int attribute_ = -1;          // in force; -1: not known
  int line_set_ = -1;           // 1 on, 0 off, -1 not known
  int cursor_visible_ =
      0;  // 1 shown, 0 hidden (as curses left it), -1 not known
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_TERMINAL_OUTPUT_H_
