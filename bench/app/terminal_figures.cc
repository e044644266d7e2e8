#include "terminal_figures.h"

namespace blz::bench {
namespace {

// What an xterm sends (application keypad mode, as curses sets it).
constexpr const char* kPageDown = "\x1b[6~";
constexpr const char* kEnd = "\x1bOF";
constexpr const char* kHome = "\x1bOH";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kEsc = "\x1b";

// The list waits without a sound for longer than this; the search's
// indicator is drawn far more often.
constexpr int kQuietMs = 60;
constexpr int kStartQuietMs = 300;
constexpr int kSearchQuietMs = 400;

double micros(PtySession::Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Key to the last byte of the screen that answers it.
double answer(PtySession& s, const std::string& keys, int quiet_ms,
              int* silent) {
  auto t = s.send(keys);
  auto last = s.drawn(t, quiet_ms);
  if (last == t) ++*silent;
  return micros(last - t);
}

}  // namespace

TerminalFigures terminal_figures(const std::string& command,
                                 const std::string& folder, int starts,
                                 int page_downs, int ends, int searches) {
  TerminalFigures f;
  const std::vector<std::string> args = {"--dir", folder};
  {
    // The floor of every figure below: the terminal's own echo of a key to
    // a program that never answers, through the same reading.
    PtySession cat("/bin/cat", {}, folder);
    cat.drawn(cat.started(), kStartQuietMs);
    int silent = 0;
    for (int i = 0; i < 50; ++i)
      f.echo_us.push_back(answer(cat, "x", kQuietMs, &silent));
  }
  for (int i = 0; i < starts; ++i) {
    PtySession s(command, args, folder);
    auto last = s.drawn(s.started(), kStartQuietMs);
    f.start_us.push_back(micros(last - s.started()));
    s.send(kEsc);
    s.finish();
  }
  PtySession s(command, args, folder);
  s.drawn(s.started(), kStartQuietMs);
  for (int i = 0; i < page_downs; ++i)
    f.page_down_us.push_back(answer(s, kPageDown, kQuietMs, &f.silent));
  for (int i = 0; i < ends; ++i) {
    f.end_us.push_back(answer(s, kEnd, kQuietMs, &f.silent));
    answer(s, kHome, kQuietMs, &f.silent);
  }
  for (int i = 0; i < searches; ++i) {
    answer(s, kF9, kQuietMs, &f.silent);
    answer(s, "*KOELN*", kQuietMs, &f.silent);
    f.search_us.push_back(answer(s, "\r", kSearchQuietMs, &f.silent));
    answer(s, kHome, kQuietMs, &f.silent);
  }
  f.memory = s.memory();
  s.send(kEsc);
  f.max_rss_kb = s.finish();
  return f;
}

}  // namespace blz::bench
