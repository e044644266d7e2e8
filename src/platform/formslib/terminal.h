// What the engine needs from a terminal: show the virtual screen, deliver
// decoded input, beep, and give itself back. Two implementations: the
// ncursesw terminal (curses_terminal.h) and the scripted one of the tests
// (scripted_forms.h).
#ifndef BLZ_PLATFORM_FORMSLIB_TERMINAL_H_
#define BLZ_PLATFORM_FORMSLIB_TERMINAL_H_

#include <cstdint>

#include "platform/formslib/input_event.h"
#include "platform/formslib/screen.h"

namespace blz::formslib {

// How lines and blocks are drawn, chosen by formdlg's mode.
enum class LineStyle { kGraphic, kAscii };

struct Cursor {
  bool visible = false;
  int row = 1, column = 1;
};

enum class WaitResult { kEvent, kTimeout, kClosed };

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows `screen` (only what changed since the last call needs to reach
  // the terminal) with the cursor.
  virtual void present(const Screen& screen, const Cursor& cursor) = 0;
  // Waits up to timeout_ms (0: only what is pending; -1: no limit) for one
  // event. kClosed when no event can come any more.
  virtual WaitResult next_event(InputEvent& event, int timeout_ms) = 0;
  virtual void beep() = 0;
  virtual void set_line_style(LineStyle style) = 0;
  // Drops input that has arrived but was not read yet.
  virtual void discard_input() = 0;
  // Gives the terminal back as it was found. Once; later calls do nothing.
  virtual void close() = 0;
  // The same from a signal handler or an exit routine: only
  // async-signal-safe work, callable any number of times.
  virtual void restore_now() noexcept = 0;
  // The status a wait answers with once next_event said kClosed.
  virtual const char* closed_status() const { return "31"; }
  // A monotonic clock in microseconds (the throttle of showings uses it).
  virtual std::int64_t now_us() = 0;
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_TERMINAL_H_
