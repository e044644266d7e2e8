// The terminal of formdlg.so: ncursesw on /dev/tty.
//
// The program's stdout stays free: the screen is drawn on the controlling
// terminal (or a given descriptor), in its alternate screen. Input is read
// from the same descriptor and decoded by KeyDecoder (the ESC delay is
// 40 ms); pointer reports are asked for in SGR 1006 form.
//
// Showing: curses sets the terminal up and enters the screen; each showing
// after that is written by TerminalOutput (terminal_output.h) in the
// terminal's own control strings, only the cells that changed, in one
// write. CP437 is shown as Unicode when the locale is UTF-8; otherwise
// lines and blocks use the terminal's line drawing set (ACS). LineStyle
// kAscii draws lines and blocks as + - | #. The 16 PC colours map to the
// terminal's (bright ones as bold where it has only 8); without colours, or
// with NO_COLOR set, light backgrounds show reversed and bright text bold.
//
// Sizes: 80 x 25 or more shows the screen at the top left. 80 x 24 leaves
// out one row above the message line: the lowest of rows 1-24 that is blank
// (row 1 when none is), so the message line and the form rows in use stay
// in view; pointer rows are mapped back. Anything smaller shows a German
// notice until the terminal is made larger (SIGWINCH redraws); meanwhile
// every key but Esc is dropped, and so are pointer events.
//
// The terminal is given back as it was found by close(), and also, with
// only async-signal-safe calls, by restore_terminal_now() (fdexp) and on
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS and SIGFPE,
// which then take their default action. Ctrl+Z (SIGTSTP) gives it back
// while the program is stopped and takes it again, drawn anew, when it is
// continued. Signals that were ignored when the terminal was opened stay
// ignored.
#ifndef BLZ_PLATFORM_FORMSLIB_CURSES_TERMINAL_H_
#define BLZ_PLATFORM_FORMSLIB_CURSES_TERMINAL_H_

#include <memory>
#include <string>

#include "platform/formslib/terminal.h"

namespace blz::formslib {

struct CursesOptions {
  // The terminal's descriptor; -1 opens /dev/tty. The descriptor is
  // duplicated, so the caller keeps its own.
  int fd = -1;
  // The terminal type; empty takes $TERM.
  std::string term;
  // Install the signal handlers above (one terminal per process).
  bool handle_signals = true;
};

// nullptr when there is no terminal or curses cannot set it up.
std::unique_ptr<Terminal> open_curses_terminal(const CursesOptions& options);

// Gives the open curses terminal back (async-signal-safe, idempotent).
void restore_terminal_now() noexcept;

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_CURSES_TERMINAL_H_
