// The activity indicator's cost: cycles of put value + show field + show
// screen + hide screen on the ncursesw terminal, drawing into a
// pseudo-terminal. Prints the time per cycle and the bytes that reached the
// terminal, which the throttle of showings keeps bounded by time, not by
// the number of cycles.
//   formslib_show_cycle_bench [cycles]
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/formslib/curses_terminal.h"
#include "platform/formslib/engine.h"

using namespace blz::formslib;

int main(int argc, char** argv) {
  const long cycles = argc > 1 ? std::atol(argv[1]) : 100000;
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::atomic<long> bytes{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buf[65536];
    while (!done.load()) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      bytes += n;
    }
  });

  Engine engine([slave] {
    CursesOptions o;
    o.fd = slave;
    o.term = "xterm-256color";
    o.handle_signals = false;
    return open_curses_terminal(o);
  });
  char st[3], mode[] = "1111";
  engine.formdlg(st, mode);
  if (std::memcmp(st, "00", 2) != 0) {
    std::fprintf(stderr, "no terminal: %.2s\n", st);
    return 1;
  }
  // A one-field form like the search mask's indicator.
  std::string form = {3, 20, 1, 'M'};
  form += std::string(8, ' ');
  form += {'M', 'N'};
  form += {'1', 2, 2, 3};
  form += "F300";
  form += static_cast<char>(1);
  form += ' ';
  form.resize(4096, ' ');
  char pos[] = "0530", name[257], type[9];
  engine.fdshowform(st, pos, form.data());
  engine.fdfindstart(st);
  engine.fdfindnext(st, pos, form.data(), name, type);
  // Let the first showing drain.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long before = bytes.load();

  const char spinner[] = "|/-\\";
  char value[81];
  std::memset(value, ' ', 80);
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < cycles; ++i) {
    value[0] = spinner[i & 3];
    engine.fdputvalue(st, form.data(), value);
    engine.fdshowfield(st, form.data());
    engine.fdshowscreen(st);
    engine.fdhidescreen(st);
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  engine.fdshowscreen(st);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long during = bytes.load() - before;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  engine.fdend(st);
  done = true;
  close(slave);
  close(master);
  reader.join();

  std::printf("cycles:            %ld\n", cycles);
  std::printf("time per cycle:    %.3f us (goal: below 2 us)\n",
              seconds * 1e6 / static_cast<double>(cycles));
  std::printf("total time:        %.3f s\n", seconds);
  std::printf(
      "bytes to terminal: %ld (%.1f per 30 ms of work; unthrottled "
      "it would be at least %ld)\n",
      during, during / (seconds / 0.030 + 1), cycles * 10);
  return 0;
}
