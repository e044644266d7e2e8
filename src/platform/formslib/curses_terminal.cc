#include "platform/formslib/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/formslib/glyphs.h"
#include "platform/formslib/key_decoder.h"
#include "platform/formslib/terminal_type.h"
#include "shared/cp437.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

// From term.h, whose capability macros (lines, columns, ...) would clash
// with ordinary names.
extern "C" int tputs(const char* str, int affcnt, int (*putc)(int));

namespace blz::formslib {

namespace {

constexpr int kEscapeDelayMs = 40;
constexpr char kPointerOn[] = "\033[?1000h\033[?1006h";
constexpr char kPointerOff[] = "\033[?1006l\033[?1000l";

// --- what a signal handler needs to give the terminal back ----------------
// Filled while the terminal opens, read by restore_terminal_now() with
// async-signal-safe calls only.
std::atomic<int> g_state{0};  // 0 none, 1 open, 2 given back
int g_fd = -1;
struct termios g_saved;
char g_restore[512];
std::size_t g_restore_length = 0;

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction g_previous[std::size(kFatalSignals)];
bool g_installed[std::size(kFatalSignals)];
struct sigaction g_previous_winch;
int g_winch_pipe[2] = {-1, -1};

void append_restore(const char* s) {
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (g_restore_length + n >= sizeof g_restore) return;
  std::memcpy(g_restore + g_restore_length, s, n);
  g_restore_length += n;
}

// tputs' output function while the restore string is built (it removes
// terminfo's padding).
int append_restore_char(int c) {
  char s[2] = {static_cast<char>(c), 0};
  append_restore(s);
  return c;
}

void on_fatal_signal(int sig) {
  restore_terminal_now();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_winch(int) {
  int saved = errno;
  if (g_winch_pipe[1] >= 0) {
    char c = 'w';
    [[maybe_unused]] ssize_t n = write(g_winch_pipe[1], &c, 1);
  }
  errno = saved;
}

void install_signals() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    g_installed[i] = false;
    struct sigaction old;
    if (sigaction(kFatalSignals[i], nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) continue;  // keep what the caller ignores
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kFatalSignals[i], &sa, &g_previous[i]);
    g_installed[i] = true;
  }
  if (pipe2(g_winch_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &g_previous_winch);
  }
}

void uninstall_signals() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (g_installed[i]) sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  if (g_winch_pipe[0] >= 0) {
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
    close(g_winch_pipe[0]);
    close(g_winch_pipe[1]);
    g_winch_pipe[0] = g_winch_pipe[1] = -1;
  }
}

// A notice on standard error, "program: text", once per process for each
// text (a caller may start the library many times).
void tell_once(const std::string& text) {
  static std::string told;
  if (told.find(text + '\n') != std::string::npos) return;
  told += text + '\n';
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) to curses'.
constexpr short kCursesColour[8] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                    COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                    COLOR_YELLOW, COLOR_WHITE};

enum class Palette { kMono, kColour8, kColour16 };

class CursesTerminal : public Terminal {
 public:
  ~CursesTerminal() override { close(); }

  bool open(const CursesOptions& options);

  void present(const Screen& screen, const Cursor& cursor) override;
  WaitResult next_event(InputEvent& event, int timeout_ms) override;
  void beep() override {
    if (open_) ::beep();
  }
  void set_line_style(LineStyle style) override {
    if (style != style_) drawn_valid_ = false;
    style_ = style;
  }
  void discard_input() override {
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
    decoder_.clear();
  }
  void close() override;
  void restore_now() noexcept override { restore_terminal_now(); }
  std::int64_t now_us() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  void draw_cell(int trow, int tcol, const Cell& cell);
  void show_too_small();
  void handle_resize();
  // Terminal row (1-based) of a screen row; 0 when it is not in view.
  int terminal_row(int row) const;
  int screen_row(int trow) const;
  int choose_left_out_row(const Screen& screen) const;

  bool open_ = false;
  int fd_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* curses_ = nullptr;
  bool signals_ = false;
  bool utf8_ = true;
  Palette palette_ = Palette::kMono;
  LineStyle style_ = LineStyle::kGraphic;
  KeyDecoder decoder_;
  std::int64_t last_byte_us_ = 0;
  bool closed_input_ = false;

  Screen shown_;  // the last screen given to present
  Cursor shown_cursor_;
  Screen drawn_;  // what curses holds for the view
  bool drawn_valid_ = false;
  bool too_small_ = false;
  int left_out_ = 0;  // the screen row left out on 24 rows (0: none)
};

bool CursesTerminal::open(const CursesOptions& options) {
  if (g_state.load() == 1) return false;  // one terminal per process
  fd_ = options.fd >= 0 ? fcntl(options.fd, F_DUPFD_CLOEXEC, 3)
                        : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (tcgetattr(fd_, &g_saved) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // Wide characters need the user's locale; a program that never chose one
  // gets it for its character type only.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 ||
      std::strcmp(ctype, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  decoder_ = KeyDecoder(utf8_);

  int in_fd = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
  out_ = fdopen(fd_, "w");
  in_ = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
  if (!out_ || !in_) {
    if (out_)
      fclose(out_);
    else
      ::close(fd_);
    if (in_)
      fclose(in_);
    else if (in_fd >= 0)
      ::close(in_fd);
    out_ = in_ = nullptr;
    fd_ = -1;
    return false;
  }
  // Our handlers go in first, so curses leaves these signals to us.
  signals_ = options.handle_signals;
  if (signals_) install_signals();
  const TerminalType type = choose_terminal_type(
      options.term.empty() ? std::getenv("TERM") : options.term.c_str());
  if (!type.notice.empty()) tell_once(type.notice);
  curses_ = type.kind == TerminalType::Kind::kUnusable
                ? nullptr
                : newterm(type.description.c_str(), out_, in_);
  if (curses_ == nullptr) {
    if (signals_) uninstall_signals();
    fclose(out_);
    fclose(in_);
    out_ = in_ = nullptr;
    fd_ = -1;
    return false;
  }
  set_term(curses_);
  // Until a screen has been suspended and resumed once, ncurses takes it
  // for one still being set up and flushes its output after every cursor
  // movement: some 25 writes for one update of the list. Ending and
  // resuming it once here makes each update one write.
  endwin();
  doupdate();
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(0);

  const bool no_colour = std::getenv("NO_COLOR") && *std::getenv("NO_COLOR");
  if (!no_colour && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      palette_ = Palette::kColour16;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                    kCursesColour[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      palette_ = Palette::kColour8;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          if (bg * 8 + fg > 0)
            init_pair(static_cast<short>(bg * 8 + fg), kCursesColour[fg],
                      kCursesColour[bg]);
    }
  }
  decoder_.add_terminfo_keys();

  // What gives the terminal back when there is no time for curses: cancel
  // any half-written sequence, pointer reports off, plain attributes,
  // cursor on, main screen.
  g_restore_length = 0;
  append_restore("\030");
  append_restore(kPointerOff);
  tputs(tigetstr("sgr0"), 1, append_restore_char);
  tputs(tigetstr("cnorm"), 1, append_restore_char);
  tputs(tigetstr("rmcup"), 1, append_restore_char);
  g_fd = fd_;
  g_state.store(1);

  std::fputs(kPointerOn, out_);
  std::fflush(out_);
  open_ = true;
  return true;
}

void CursesTerminal::close() {
  if (!open_) return;
  open_ = false;
  if (g_state.exchange(0) == 1) {
    std::fputs(kPointerOff, out_);
    std::fflush(out_);
    endwin();
  } else {
    tcsetattr(fd_, TCSANOW, &g_saved);  // given back already; keep it so
  }
  delscreen(curses_);
  curses_ = nullptr;
  if (signals_) uninstall_signals();
  fclose(out_);
  fclose(in_);
  out_ = in_ = nullptr;
  fd_ = -1;
  g_fd = -1;
}

int CursesTerminal::choose_left_out_row(const Screen& screen) const {
  for (int r = kRows - 1; r >= 1; --r) {
    bool blank = true;
    for (int c = 1; c <= kColumns && blank; ++c) {
      unsigned char b = screen.at(r, c).byte;
      blank = b == ' ' || b == 0;
    }
    if (blank) return r;
  }
  return 1;
}

int CursesTerminal::terminal_row(int row) const {
  if (left_out_ == 0) return row;
  if (row == left_out_) return 0;
  return row < left_out_ ? row : row - 1;
}

int CursesTerminal::screen_row(int trow) const {
  if (left_out_ == 0) return trow <= kRows ? trow : 0;
  return trow < left_out_ ? trow : trow + 1;
}

void CursesTerminal::draw_cell(int trow, int tcol, const Cell& cell) {
  const unsigned char a = cell.attribute;
  const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  switch (palette_) {
    case Palette::kColour16: pair = static_cast<short>(1 + bg * 16 + fg); break;
    case Palette::kColour8:
      pair = static_cast<short>(bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    case Palette::kMono:
      if (bg == 2 || bg == 3 || bg == 6 || bg == 7) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      break;
  }
  const unsigned char b = cell.byte;
  const LineGlyph line = line_glyph(b);
  if (line != LineGlyph::kNone && (style_ == LineStyle::kAscii || !utf8_)) {
    chtype ch = static_cast<chtype>(ascii_glyph(line));
    if (style_ == LineStyle::kGraphic) {  // a locale without Unicode
      switch (line) {
        case LineGlyph::kHorizontal: ch = ACS_HLINE; break;
        case LineGlyph::kVertical: ch = ACS_VLINE; break;
        case LineGlyph::kUpperLeft: ch = ACS_ULCORNER; break;
        case LineGlyph::kUpperRight: ch = ACS_URCORNER; break;
        case LineGlyph::kLowerLeft: ch = ACS_LLCORNER; break;
        case LineGlyph::kLowerRight: ch = ACS_LRCORNER; break;
        case LineGlyph::kTeeRight: ch = ACS_LTEE; break;
        case LineGlyph::kTeeLeft: ch = ACS_RTEE; break;
        case LineGlyph::kTeeDown: ch = ACS_TTEE; break;
        case LineGlyph::kTeeUp: ch = ACS_BTEE; break;
        case LineGlyph::kCross: ch = ACS_PLUS; break;
        case LineGlyph::kShade: ch = ACS_CKBOARD; break;
        case LineGlyph::kBlock: ch = ACS_BLOCK; break;
        default: break;
      }
    }
    mvwaddch(stdscr, trow, tcol, ch | attrs | COLOR_PAIR(pair));
    return;
  }
  wchar_t wc[2] = {b == 0 ? L' ' : static_cast<wchar_t>(cp437_to_unicode(b)),
                   0};
  if (!utf8_ && wcwidth(wc[0]) != 1) wc[0] = b < 0x80 && b >= 0x20 ? b : L'?';
  if (wcwidth(wc[0]) != 1) wc[0] = L'?';
  cchar_t cc;
  setcchar(&cc, wc, attrs, pair, nullptr);
  mvwadd_wch(stdscr, trow, tcol, &cc);
}

void CursesTerminal::show_too_small() {
  werase(stdscr);
  const char* line1 = "Das Fenster ist zu klein.";
  const char* line2 =
      utf8_ ? "Bitte auf mindestens 80 x 24 Zeichen vergrößern."
            : "Bitte auf mindestens 80 x 24 Zeichen vergroessern.";
  mvwaddnstr(stdscr, LINES / 2 - 1, 0, line1, COLS);
  mvwaddnstr(stdscr, LINES / 2, 0, line2, COLS);
  curs_set(0);
  wrefresh(stdscr);
  drawn_valid_ = false;
}

void CursesTerminal::present(const Screen& screen, const Cursor& cursor) {
  if (!open_) return;
  shown_ = screen;
  shown_cursor_ = cursor;
  too_small_ = LINES < kRows - 1 || COLS < kColumns;
  if (too_small_) return show_too_small();
  const int left_out = LINES >= kRows ? 0 : choose_left_out_row(screen);
  if (left_out != left_out_) {
    left_out_ = left_out;
    drawn_valid_ = false;
  }
  if (!drawn_valid_) werase(stdscr);
  for (int r = 1; r <= kRows; ++r) {
    const int tr = terminal_row(r);
    if (tr == 0) continue;
    for (int c = 1; c <= kColumns; ++c) {
      const Cell cell = screen.at(r, c);
      if (drawn_valid_ && drawn_.at(r, c) == cell) continue;
      draw_cell(tr - 1, c - 1, cell);
      drawn_.put(r, c, cell.byte, cell.attribute);
    }
  }
  drawn_valid_ = true;
  const int cursor_row = cursor.visible ? terminal_row(cursor.row) : 0;
  if (cursor_row > 0) {
    wmove(stdscr, cursor_row - 1, cursor.column - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

void CursesTerminal::handle_resize() {
  struct winsize ws {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  drawn_valid_ = false;
  present(shown_, shown_cursor_);
}

WaitResult CursesTerminal::next_event(InputEvent& event, int timeout_ms) {
  if (!open_) return WaitResult::kClosed;
  const std::int64_t start = now_us();
  for (;;) {
    KeyDecoder::Result r = decoder_.next(event, false);
    if (r == KeyDecoder::Result::kNeedMore &&
        now_us() - last_byte_us_ >= kEscapeDelayMs * 1000)
      r = decoder_.next(event, true);
    if (r == KeyDecoder::Result::kEvent) {
      const bool pointer = event.kind == InputEvent::Kind::kPress ||
                           event.kind == InputEvent::Kind::kRelease;
      // While the screen cannot be seen, nothing may happen blind: only Esc
      // gets through, so that the user can still leave.
      if (too_small_ && !(event.kind == InputEvent::Kind::kKey &&
                          event.key == Key{KeyId::kEsc, 0, 0}))
        continue;
      if (!pointer) return WaitResult::kEvent;
      const int row = screen_row(event.row);
      if (!too_small_ && row >= 1 && row <= kRows && event.column >= 1 &&
          event.column <= kColumns) {
        event.row = row;
        return WaitResult::kEvent;
      }
      continue;  // a pointer event outside the screen
    }
    if (closed_input_ && decoder_.empty()) return WaitResult::kClosed;

    // How long to wait: the rest of the timeout, and no longer than the
    // ESC delay while a sequence is unfinished.
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      std::int64_t left = timeout_ms - (now_us() - start) / 1000;
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    if (r == KeyDecoder::Result::kNeedMore) {
      int esc_left =
          static_cast<int>(kEscapeDelayMs - (now_us() - last_byte_us_) / 1000);
      if (esc_left < 1) esc_left = 1;
      if (wait_ms < 0 || esc_left < wait_ms) wait_ms = esc_left;
      if (timeout_ms == 0) wait_ms = 0;
    }
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}};
    int n = poll(fds, g_winch_pipe[0] >= 0 ? 2 : 1, wait_ms);
    if (n < 0 && errno != EINTR) return WaitResult::kClosed;
    if (n > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(g_winch_pipe[0], drain, sizeof drain) > 0) {
      }
      handle_resize();
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t got = read(fd_, buf, sizeof buf);
      if (got > 0) {
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(got)));
        last_byte_us_ = now_us();
        continue;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        closed_input_ = true;
        continue;
      }
    }
    if (n == 0 && r != KeyDecoder::Result::kNeedMore && timeout_ms >= 0 &&
        now_us() - start >= static_cast<std::int64_t>(timeout_ms) * 1000)
      return WaitResult::kTimeout;
    if (n == 0 && timeout_ms == 0) return WaitResult::kTimeout;
  }
}

}  // namespace

void restore_terminal_now() noexcept {
  int expected = 1;
  if (!g_state.compare_exchange_strong(expected, 2)) return;
  if (g_fd < 0) return;
  std::size_t done = 0;
  while (done < g_restore_length) {
    ssize_t n = write(g_fd, g_restore + done, g_restore_length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

std::unique_ptr<Terminal> open_curses_terminal(const CursesOptions& options) {
  auto t = std::make_unique<CursesTerminal>();
  if (!t->open(options)) return nullptr;
  return t;
}

}  // namespace blz::formslib
