// Page Down, Page Up, Home and End in the list, key to screen, beside
// `less -n` paging the export of the same directory in the same kind of
// pseudo-terminal (80 x 25, xterm-256color). Both programs get the same
// keys in the same order, interleaved key by key; for each key the figure
// is the time from writing it to the last byte of the screen that answers
// it, and the program's write() calls for that screen.
//
// Usage: page_keys_bench [rounds] [banks ...]   default 200 rounds on 15000
//                                               and 1000000 banks
// The files are kept under $BLZ_BENCH_DIR or /var/tmp/blz-bench-app.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "figures.h"
#include "pty_session.h"

namespace {

using namespace blz::bench;

struct PageKey {
  const char* name;
  const char* bytes;  // what an xterm sends in application cursor mode
};
// One round: each key draws a screen in both programs (Page Up after two
// Page Downs, Home after End).
constexpr PageKey kRound[] = {{"Page Down", "\x1b[6~"},
                              {"Page Down", "\x1b[6~"},
                              {"Page Up", "\x1b[5~"},
                              {"End", "\x1bOF"},
                              {"Home", "\x1bOH"}};
constexpr const char* kKeys[] = {"Page Down", "Page Up", "Home", "End"};
// Both programs are silent for longer than this after a screen.
constexpr int kQuietMs = 40;

struct Samples {
  std::vector<double> us, first_us;
  std::vector<double> writes, bytes;
};

double micros(PtySession::Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// One key: the time to its last byte and the write() calls it took.
void measure(PtySession& s, const PageKey& key, Samples& out, int* silent) {
  const long before = s.write_calls();
  long bytes = 0;
  auto t = s.send(key.bytes);
  PtySession::Clock::time_point first;
  auto last = s.drawn(t, kQuietMs, 60000, &bytes, &first);
  if (last == t) ++*silent;
  out.us.push_back(micros(last - t));
  out.first_us.push_back(micros(first - t));
  out.writes.push_back(static_cast<double>(s.write_calls() - before));
  out.bytes.push_back(static_cast<double>(bytes));
}

void run(long banks, int rounds) {
  const std::string folder = ensure_directory(bench_base_folder(), banks);
  const std::string csv = export_of(folder, BLZ_BENCH_COMMAND);
  PtySession program(BLZ_BENCH_COMMAND, {"--dir", folder}, folder);
  program.drawn(program.started(), 300);
  PtySession less("/usr/bin/less", {"-n", csv}, folder);
  less.drawn(less.started(), 300);

  std::vector<std::pair<std::string, Samples>> mine, theirs;
  for (const char* k : kKeys) {
    mine.push_back({k, {}});
    theirs.push_back({k, {}});
  }
  auto slot = [](std::vector<std::pair<std::string, Samples>>& v,
                 const char* name) -> Samples& {
    for (auto& [n, s] : v)
      if (n == name) return s;
    return v.front().second;
  };
  int silent = 0;
  for (int r = 0; r < rounds; ++r)
    for (const PageKey& key : kRound) {
      // Alternate which program goes first.
      if (r % 2 == 0) {
        measure(program, key, slot(mine, key.name), &silent);
        measure(less, key, slot(theirs, key.name), &silent);
      } else {
        measure(less, key, slot(theirs, key.name), &silent);
        measure(program, key, slot(mine, key.name), &silent);
      }
    }
  program.send("\x1b");
  program.finish();
  less.send("q");
  less.finish();

  std::printf("\n%ld banks, %d rounds (load average %s)\n", banks, rounds,
              load_average().c_str());
  // Last byte: min / median; first byte: median; write() calls and bytes
  // per screen: median.
  std::printf("  %-9s | %-26s | %-26s | %6s\n", "", "blzwahl", "less", "");
  std::printf("  %-9s | %-8s %-6s %-5s %-5s | %-8s %-6s %-5s %-5s | %6s\n",
              "key", "last ms", "first", "wr", "bytes", "last ms", "first",
              "wr", "bytes", "ratio");
  auto columns = [](const Samples& s) {
    char out[64];
    std::snprintf(out, sizeof out, "%.2f/%.2f %-6.2f %-5.0f %-5.0f",
                  percentile(s.us, 0) / 1000, median(s.us) / 1000,
                  median(s.first_us) / 1000, median(s.writes), median(s.bytes));
    return std::string(out);
  };
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Samples& a = mine[i].second;
    const Samples& b = theirs[i].second;
    std::printf("  %-9s | %-26s | %-26s | %5.2fx\n", mine[i].first.c_str(),
                columns(a).c_str(), columns(b).c_str(),
                median(a.us) / median(b.us));
  }
  if (silent > 0) std::printf("  WARNING: %d keys drew nothing\n", silent);
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const double ratio =
        median(mine[i].second.us) / median(theirs[i].second.us);
    const std::string label =
        mine[i].first + " vs less, " + std::to_string(banks) + " banks";
    char figure[96];
    std::snprintf(figure, sizeof figure, "%.2fx (%.2f vs %.2f ms)", ratio,
                  median(mine[i].second.us) / 1000,
                  median(theirs[i].second.us) / 1000);
    target_line(label.c_str(), figure, "<= 1.05x",
                ratio <= 1.05 && silent == 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  std::vector<long> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {15000, 1000000};
  // less as a user starts it: no input filter, no options from outside.
  unsetenv("LESSOPEN");
  unsetenv("LESSCLOSE");
  unsetenv("LESS");
  setvbuf(stdout, nullptr, _IOLBF, 0);
  for (long n : sizes) run(n, rounds);
  return 0;
}
