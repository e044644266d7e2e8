// The terminal's share of a Page Down: one list page replaced by the next
// on the ncursesw terminal, drawing into a pseudo-terminal (80 x 25,
// xterm-256color). Prints the time per update (from the screen handed over
// to the bytes written), the write() calls and the bytes per update.
//   formslib_page_update_bench [updates]
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/formslib/curses_terminal.h"
#include "platform/formslib/screen.h"

using namespace blz::formslib;

namespace {

constexpr const char* kCities[] = {"BERLIN",    "HAMBURG",   "MUENCHEN",
                                   "FRANKFURT", "STUTTGART", "ESSEN",
                                   "LEIPZIG",   "BREMEN",    "DRESDEN"};
constexpr const char* kBanks[] = {"SPARKASSE", "VOLKSBANK", "COMMERZBANK",
                                  "POSTBANK"};

// The list mask with the page starting at bank `first`: a frame, a title,
// 20 lines of sort code, key text and short text, the message line.
Screen list_page(long first) {
  Screen s;
  s.fill(1, 1, 24, 80, ' ', 0x1F);
  s.fill(2, 2, 22, 78, ' ', 0x1F);
  for (int c = 1; c <= 80; ++c) {
    s.put(1, c, 0xCD, 0x1F);
    s.put(24, c, 0xCD, 0x1F);
  }
  s.write(1, 30, " Bankleitzahlen ", 0x1E);
  for (int line = 0; line < 20; ++line) {
    const long j = first + line;
    char text[96];
    std::snprintf(text, sizeof text, "%08ld  %-13s %-11s  %-11s %-13s",
                  10000000 + j * 89, kCities[j % 9], kBanks[(j / 9) % 4],
                  kBanks[(j / 9) % 4], kCities[j % 9]);
    s.write(3 + line, 3, text, line == 0 ? 0x70 : 0x1F);
  }
  s.write(25, 1, "F1 Hilfe  F3 \x8endern  F9 Suchen  Esc Ende", 0x30);
  return s;
}

long write_calls() {
  std::ifstream in("/proc/self/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("syscw:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double at(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const long updates = argc > 1 ? std::atol(argv[1]) : 20000;
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::atomic<long> bytes{0};
  std::thread reader([&] {
    char buf[65536];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      bytes += n;
    }
  });
  CursesOptions o;
  o.fd = slave;
  o.term = "xterm-256color";
  o.handle_signals = false;
  std::unique_ptr<Terminal> terminal = open_curses_terminal(o);
  if (!terminal) {
    std::fprintf(stderr, "no terminal\n");
    return 1;
  }
  const Cursor hidden;
  terminal->present(list_page(0), hidden);

  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(updates));
  const long bytes_before = bytes.load();
  const long writes_before = write_calls();
  for (long i = 1; i <= updates; ++i) {
    const Screen next = list_page((i % 5000) * 20);
    auto t0 = std::chrono::steady_clock::now();
    terminal->present(next, hidden);
    us.push_back(std::chrono::duration<double, std::micro>(
                     std::chrono::steady_clock::now() - t0)
                     .count());
  }
  const long writes = write_calls() - writes_before;
  terminal->close();
  close(slave);
  reader.join();
  close(master);

  std::printf("updates:            %ld\n", updates);
  std::printf("time per update:    min %.1f us, median %.1f us, p90 %.1f us\n",
              at(us, 0), at(us, 0.5), at(us, 0.9));
  std::printf("write() per update: %.2f\n",
              static_cast<double>(writes) / static_cast<double>(updates));
  std::printf("bytes per update:   %.0f\n",
              static_cast<double>(bytes.load() - bytes_before) /
                  static_cast<double>(updates));
  return 0;
}
