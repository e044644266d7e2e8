// Start to the first list drawn, beside `dialog --msgbox` drawing its box,
// both from the fork of the process to the last byte of its first screen on
// a pseudo-terminal of 80 x 25 (xterm-256color). The two are run
// interleaved, turn about which goes first; each row gives min / median of
// the runs and the ratio of the medians.
//
// Usage: start_bench [runs] [banks ...]   default 40 runs on 15000, 1000000
//                                         and 4000000 banks
// The files are kept under $BLZ_BENCH_DIR or /var/tmp/blz-bench-app.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "figures.h"
#include "pty_session.h"

namespace {

using namespace blz::bench;

// Neither program writes anything for longer than this once its first
// screen is complete; both write it in far less.
constexpr int kQuietMs = 150;

// Fork to the last byte of the first screen, in microseconds; -1 when the
// program drew nothing.
double first_screen(const std::string& command,
                    const std::vector<std::string>& args,
                    const std::string& folder, const char* quit) {
  PtySession s(command, args, folder);
  const auto last = s.drawn(s.started(), kQuietMs, 10000);
  s.send(quit);
  s.finish();
  if (last == s.started()) return -1;
  return std::chrono::duration<double, std::micro>(last - s.started()).count();
}

void run(long banks, int runs) {
  const std::string folder = ensure_directory(bench_base_folder(), banks);
  const std::vector<std::string> mine_args = {"--dir", folder};
  const std::vector<std::string> dialog_args = {"--msgbox", "Bankleitzahlen",
                                                "6", "40"};
  std::vector<double> mine, theirs;
  int silent = 0;
  // One run of each first, unmeasured: the files and programs come into the
  // page cache as they are for a user who started them before.
  first_screen(BLZ_BENCH_COMMAND, mine_args, folder, "\x1b");
  first_screen("/usr/bin/dialog", dialog_args, folder, "\r");
  for (int i = 0; i < runs; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = first_screen(BLZ_BENCH_COMMAND, mine_args, folder, "\x1b");
      b = first_screen("/usr/bin/dialog", dialog_args, folder, "\r");
    } else {
      b = first_screen("/usr/bin/dialog", dialog_args, folder, "\r");
      a = first_screen(BLZ_BENCH_COMMAND, mine_args, folder, "\x1b");
    }
    if (a < 0 || b < 0) {
      ++silent;
      continue;
    }
    mine.push_back(a);
    theirs.push_back(b);
  }
  const double ratio = median(mine) / median(theirs);
  std::printf(
      "%8ld banks, %d runs: blzwahl %.2f/%.2f ms | dialog --msgbox "
      "%.2f/%.2f ms (min/median) | %.2fx\n",
      banks, runs, percentile(mine, 0) / 1000, median(mine) / 1000,
      percentile(theirs, 0) / 1000, median(theirs) / 1000, ratio);
  if (silent > 0) std::printf("  WARNING: %d runs drew nothing\n", silent);
  char figure[96];
  std::snprintf(figure, sizeof figure, "%.2fx (%.2f vs %.2f ms)", ratio,
                median(mine) / 1000, median(theirs) / 1000);
  const std::string label =
      "start vs dialog --msgbox, " + std::to_string(banks) + " banks";
  target_line(label.c_str(), figure, "<= 1.3x", ratio <= 1.3 && silent == 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 40;
  std::vector<long> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {15000, 1000000, 4000000};
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("start to the first screen (load average %s)\n",
              load_average().c_str());
  for (long n : sizes) run(n, runs);
  return 0;
}
