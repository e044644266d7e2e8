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

#include "platform/formslib/key_decoder.h"
#include "platform/formslib/terminal_output.h"
#include "platform/formslib/terminal_type.h"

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

// What takes the terminal again when the program is continued after a stop
// (Ctrl+Z): the program mode and the bytes that enter the screen. The whole
// screen is drawn again then.
struct termios g_program;
char g_resume[256];
std::size_t g_resume_length = 0;
std::atomic<bool> g_redraw_all{false};

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction g_previous[std::size(kFatalSignals)];
bool g_installed[std::size(kFatalSignals)];
struct sigaction g_previous_winch;
struct sigaction g_previous_stop;
bool g_stop_installed = false;
int g_winch_pipe[2] = {-1, -1};

void write_all(int fd, const char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void append_to(char* buffer, std::size_t size, std::size_t& length,
               const char* s) {
  if (!is_string_capability(s)) return;
  std::size_t n = std::strlen(s);
  if (length + n >= size) return;
  std::memcpy(buffer + length, s, n);
  length += n;
}

void append_restore(const char* s) {
  append_to(g_restore, sizeof g_restore, g_restore_length, s);
}
void append_resume(const char* s) {
  append_to(g_resume, sizeof g_resume, g_resume_length, s);
}

// tputs' output functions while the strings are built (it removes
// terminfo's padding).
int append_restore_char(int c) {
  char s[2] = {static_cast<char>(c), 0};
  append_restore(s);
  return c;
}
int append_resume_char(int c) {
  char s[2] = {static_cast<char>(c), 0};
  append_resume(s);
  return c;
}

void on_fatal_signal(int sig) {
  restore_terminal_now();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Wakes the event loop, which then looks at the size and draws all.
void poke_event_loop() {
  if (g_winch_pipe[1] >= 0) {
    char c = 'w';
    [[maybe_unused]] ssize_t n = write(g_winch_pipe[1], &c, 1);
  }
}

void on_winch(int) {
  int saved = errno;
  poke_event_loop();
  errno = saved;
}

// Ctrl+Z: the terminal as it was found while the program is stopped, taken
// again when it is continued.
void on_stop(int) {
  const int saved = errno;
  const bool shown = g_state.load() == 1 && g_fd >= 0;
  if (shown) {
    write_all(g_fd, g_restore, g_restore_length);
    tcsetattr(g_fd, TCSANOW, &g_saved);
  }
  struct sigaction stop {
  }, mine{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stopped here until continued
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (shown && g_state.load() == 1) {
    tcsetattr(g_fd, TCSANOW, &g_program);
    write_all(g_fd, g_resume, g_resume_length);
    g_redraw_all.store(true);
    poke_event_loop();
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
  // Like curses: only where nobody handles (or ignores) stops already.
  struct sigaction old_stop;
  g_stop_installed = sigaction(SIGTSTP, nullptr, &old_stop) == 0 &&
                     (old_stop.sa_flags & SA_SIGINFO) == 0 &&
                     old_stop.sa_handler == SIG_DFL;
  if (g_stop_installed) {
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, &g_previous_stop);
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
  if (g_stop_installed) sigaction(SIGTSTP, &g_previous_stop, nullptr);
  g_stop_installed = false;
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
    style_ = style;
    if (output_) output_->set_line_style(style);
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
  // The steps of open, each undoing its own work when it fails: the
  // terminal's descriptor and streams in the user's locale; curses on them
  // with our signal handlers, modes and palette; the byte strings that give
  // the terminal back (and take it again) from a signal handler.
  bool open_streams(const CursesOptions& options);
  bool start_curses(const CursesOptions& options);
  void keep_restore_strings();
  void show_too_small();
  void handle_resize();
  // Writes and empties frame_.
  void write_frame();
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
  std::unique_ptr<TerminalOutput> output_;  // what the terminal shows
  std::string frame_;                       // the bytes of one showing
  bool too_small_ = false;
  int left_out_ = 0;  // the screen row left out on 24 rows (0: none)
};

bool CursesTerminal::open(const CursesOptions& options) {
  if (g_state.load() == 1) return false;  // one terminal per process
  if (!open_streams(options)) return false;
  if (!start_curses(options)) return false;
  keep_restore_strings();
  tcgetattr(fd_, &g_program);
  g_redraw_all.store(false);
  g_fd = fd_;
  g_state.store(1);

  std::fputs(kPointerOn, out_);
  std::fflush(out_);
  open_ = true;
  return true;
}

bool CursesTerminal::open_streams(const CursesOptions& options) {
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
  return true;
}

// Curses on the type's own description, when that serves (it places the
// cursor): started at once, without a look at the description beforehand,
// since each look reads and parses it anew. Null when it does not serve.
SCREEN* start_on_own_type(const char* term, FILE* out, FILE* in) {
  if (term == nullptr || !plausible_terminal_type(term)) return nullptr;
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) return nullptr;
  if (is_string_capability(tigetstr("cup"))) return screen;
  delscreen(screen);
  return nullptr;
}

bool CursesTerminal::start_curses(const CursesOptions& options) {
  // Our handlers go in first, so curses leaves these signals to us.
  signals_ = options.handle_signals;
  if (signals_) install_signals();
  const char* term =
      options.term.empty() ? std::getenv("TERM") : options.term.c_str();
  curses_ = start_on_own_type(term, out_, in_);
  if (curses_ == nullptr) {
    // Which description stands in, or why none does.
    const TerminalType type = choose_terminal_type(term);
    if (!type.notice.empty()) tell_once(type.notice);
    if (type.kind != TerminalType::Kind::kUnusable)
      curses_ = newterm(type.description.c_str(), out_, in_);
  }
  if (curses_ == nullptr) {
    if (signals_) uninstall_signals();
    fclose(out_);
    fclose(in_);
    out_ = in_ = nullptr;
    fd_ = -1;
    return false;
  }
  set_term(curses_);
  // Curses sets the terminal up and enters the screen (its first update);
  // the screens after that are written by TerminalOutput.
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
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      palette_ = Palette::kColour8;
    }
  }
  decoder_.add_terminfo_keys();
  output_ = std::make_unique<TerminalOutput>(TerminalStrings::from_terminfo(),
                                             palette_, utf8_, style_);
  return true;
}

void CursesTerminal::keep_restore_strings() {
  // What gives the terminal back when there is no time for curses: cancel
  // any half-written sequence, pointer reports off, plain attributes,
  // cursor on, main screen.
  g_restore_length = 0;
  append_restore("\030");
  append_restore(kPointerOff);
  tputs(tigetstr("sgr0"), 1, append_restore_char);
  tputs(tigetstr("cnorm"), 1, append_restore_char);
  tputs(tigetstr("rmcup"), 1, append_restore_char);
  // And what takes it again after a stop: the screen entered as curses
  // entered it, the keypad as set, pointer reports on.
  g_resume_length = 0;
  tputs(tigetstr("smcup"), 1, append_resume_char);
  tputs(tigetstr("enacs"), 1, append_resume_char);
  tputs(tigetstr("rmkx"), 1, append_resume_char);
  append_resume(kPointerOn);
}

void CursesTerminal::close() {
  if (!open_) return;
  open_ = false;
  if (g_state.exchange(0) == 1) {
    output_->finish(frame_);
    frame_ += kPointerOff;
    write_frame();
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

int CursesTerminal::screen_row(int trow) const {
  if (left_out_ == 0) return trow <= kRows ? trow : 0;
  return trow < left_out_ ? trow : trow + 1;
}

void CursesTerminal::write_frame() {
  write_all(fd_, frame_.data(), frame_.size());
  frame_.clear();
}

void CursesTerminal::show_too_small() {
  const char* line1 = "Das Fenster ist zu klein.";
  const char* line2 =
      utf8_ ? "Bitte auf mindestens 80 x 24 Zeichen vergrößern."
            : "Bitte auf mindestens 80 x 24 Zeichen vergroessern.";
  output_->notice({line1, line2}, LINES / 2 - 1, COLS, frame_);
  write_frame();
}

void CursesTerminal::present(const Screen& screen, const Cursor& cursor) {
  if (!open_) return;
  shown_ = screen;
  shown_cursor_ = cursor;
  // After a stop the terminal may show anything.
  if (g_redraw_all.exchange(false)) output_->invalidate();
  too_small_ = LINES < kRows - 1 || COLS < kColumns;
  if (too_small_) return show_too_small();
  const int left_out = LINES >= kRows ? 0 : choose_left_out_row(screen);
  if (left_out != left_out_) {
    left_out_ = left_out;
    output_->invalidate();
  }
  output_->frame(screen, cursor, left_out_, LINES, COLS, frame_);
  write_frame();
}

void CursesTerminal::handle_resize() {
  struct winsize ws {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  output_->invalidate();
  present(shown_, shown_cursor_);
}

// Above the complexity limit on purpose: the one wait of the terminal: decoded
// keys and pointer events, the screen too small, and the wait bounded by the
// timeout and the escape delay.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
WaitResult CursesTerminal::next_event(InputEvent& event, int timeout_ms) {
  if (!open_) return WaitResult::kClosed;
  const std::int64_t start = now_us();
  for (;;) {
    KeyDecoder::Result r = decoder_.next(event, false);
    if (r == KeyDecoder::Result::kNeedMore &&
        now_us() - last_byte_us_ >= std::int64_t{kEscapeDelayMs} * 1000)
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
        // Spelled-out letters move what follows them on the terminal.
        event.column = output_->screen_column(row, event.column);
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
