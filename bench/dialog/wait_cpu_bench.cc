// The CPU used while the dialog waits on the clock: the redraw pause
// (5 hundredths, as after a button or when masks are redrawn) and the
// double-click wait (30 hundredths, polling the forms library for keys).
// The forms library is the real engine drawing on the ncursesw terminal in
// a pseudo-terminal, the clock the system clock. Prints, per kind of wait,
// the wall time of one wait and the CPU time (user + system, getrusage)
// spent during it, as a share of one core.
//   dialog_wait_cpu_bench [rounds]
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "dialog/entry.h"
#include "forms/forms_access.h"
#include "platform/formslib/curses_terminal.h"
#include "platform/formslib/engine.h"

namespace {

using namespace blz;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

void measure(const char* what, int rounds, const std::function<void()>& wait,
             double goal_percent) {
  const double cpu_before = cpu_seconds();
  const auto wall_before = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) wait();
  const double wall = std::chrono::duration<double>(
                          std::chrono::steady_clock::now() - wall_before)
                          .count();
  const double cpu = cpu_seconds() - cpu_before;
  const double percent = 100.0 * cpu / wall;
  std::printf(
      "%-28s %8.2f ms per wait  CPU %6.2f %% of a core (goal <= %.0f %%)\n",
      what, wall * 1e3 / rounds, percent, goal_percent);
  // The same as a line of the benchmarks' summary (scripts/bench.sh).
  std::printf(
      "TARGET CPU during the %-31s %.2f %% of a core (target <= %.0f "
      "%%): %s\n",
      what, percent, goal_percent, percent <= goal_percent ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  // Drains what curses writes, so that the terminal never blocks it.
  std::thread reader([master] {
    char buf[65536];
    while (read(master, buf, sizeof buf) > 0) {
    }
  });

  formslib::Engine engine([slave] {
    formslib::CursesOptions o;
    o.fd = slave;
    o.term = "xterm-256color";
    o.handle_signals = false;
    return formslib::open_curses_terminal(o);
  });
  char status[3], mode[] = "1111";
  engine.formdlg(status, mode);
  if (std::memcmp(status, "00", 2) != 0) {
    std::fprintf(stderr, "no terminal: %.2s\n", status);
    return 1;
  }
  forms::use_forms(&engine);

  std::printf("rounds: %d (the reader thread of the terminal not counted)\n",
              rounds);
  measure(
      "redraw pause (5/100 s)", rounds, [] { dialog::pause_hundredths(5); }, 5);
  measure(
      "double-click wait (30/100 s)", rounds,
      [] { dialog::await_second_click(); }, 5);

  forms::use_forms(nullptr);
  engine.fdend(status);
  close(slave);
  close(master);
  reader.join();
  return 0;
}
