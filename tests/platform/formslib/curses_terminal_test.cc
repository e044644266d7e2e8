#include "platform/formslib/curses_terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace blz::formslib {
namespace {

// write() calls of this process so far; -1 when /proc does not tell.
long write_calls() {
  std::ifstream in("/proc/self/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("syscw:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A list page: 20 lines of text on blue, starting with bank `first`.
Screen page(int first) {
  Screen s;
  s.fill(1, 1, 24, 80, ' ', 0x1F);
  for (int line = 0; line < 20; ++line) {
    char text[80];
    std::snprintf(text, sizeof text, "%08d  SPARKASSE %-10d  STADT %d",
                  10000000 + (first + line) * 97, first + line, line);
    s.write(3 + line, 3, text, line == 0 ? 0x70 : 0x1F);
  }
  return s;
}

TEST(CursesTerminal, OneUpdateReachesTheTerminalInOneWrite) {
  if (write_calls() < 0) GTEST_SKIP() << "no /proc/self/io";
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  // Drains the terminal until its last user closes it.
  std::thread reader([master] {
    char buf[65536];
    while (read(master, buf, sizeof buf) > 0) {
    }
  });

  CursesOptions options;
  options.fd = slave;
  options.term = "xterm-256color";
  options.handle_signals = false;
  std::unique_ptr<Terminal> terminal = open_curses_terminal(options);
  ASSERT_NE(terminal, nullptr);
  terminal->present(page(0), Cursor{});
  // Page Down and back: every line changes in several places.
  for (int first : {20, 0, 40}) {
    const long before = write_calls();
    terminal->present(page(first), Cursor{});
    EXPECT_EQ(write_calls() - before, 1) << "page from " << first;
  }
  terminal->close();
  close(slave);
  reader.join();
  close(master);
}

}  // namespace
}  // namespace blz::formslib
