// Figures of the program on a directory of a million banks, each printed
// with its target:
//   1. the search *KOELN* from Enter to the list, beside SQLite's own GLOB
//      over the same rows (within 2x);
//   2. Page Down and End, key to screen (<= 1 ms);
//   3. start to the first list drawn (<= 30 ms);
//   4. peak resident memory of a run that pages, jumps to the end and
//      searches, on a million banks and on a thousand (<= 16 MB).
// The program is measured twice where it makes sense: in this process on
// the scripted forms library (the program alone), and as the blzwahl
// command on a pseudo-terminal under the real forms library.
//
// Usage: app_bench [banks]      default 1000000; the files are kept under
//                               $BLZ_BENCH_DIR or /var/tmp/blz-bench-app
//        app_bench --rss-child FOLDER   (run by app_bench itself)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_directory.h"
#include "cost_breakdown.h"
#include "figures.h"
#include "in_process_figures.h"
#include "terminal_figures.h"

namespace {

using namespace blz::bench;

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string self_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "app_bench";
}

struct ChildMemory {
  long max_rss_kb = -1, hwm_kb = -1, rss_kb = -1, anon_kb = -1, file_kb = -1;
};

// The memory scenario in a fresh process of its own.
ChildMemory in_process_memory(const std::string& folder) {
  ChildMemory m;
  std::string cmd = "'" + self_path() + "' --rss-child '" + folder + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return m;
  std::size_t waits = 0;
  if (std::fscanf(p, "%ld %ld %ld %ld %ld %zu", &m.max_rss_kb, &m.hwm_kb,
                  &m.rss_kb, &m.anon_kb, &m.file_kb, &waits) != 6)
    m.max_rss_kb = -1;
  pclose(p);
  return m;
}

void print_samples(const char* label, const std::vector<double>& us) {
  std::printf("  %-40s n=%zu median %.3f ms, p90 %.3f ms, max %.3f ms\n", label,
              us.size(), median(us) / 1000, percentile(us, 0.9) / 1000,
              percentile(us, 1.0) / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--rss-child")
    return rss_child(argv[2]);
  const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string base = bench_base_folder();
  const std::string big = ensure_directory(base, n);
  const std::string small = ensure_directory(base, 1000);
  std::printf("directory %s/blz.idd: %ld banks; small one: 1000 banks\n",
              big.c_str(), n);
  std::printf("machine: %u cores, load average %s (before)\n",
              std::thread::hardware_concurrency(), load_average().c_str());
  setvbuf(stdout, nullptr, _IOLBF, 0);

  // 4 first, while this process is still small (the children are exec'd).
  std::printf(
      "\n[memory] page downs, End, search *KOELN*; peak resident size\n");
  ChildMemory mb = in_process_memory(big), ms = in_process_memory(small);
  std::printf(
      "  in process, %7ld banks: peak %ld kB (at end: rss %ld, anon %ld, file "
      "%ld kB)\n",
      n, mb.max_rss_kb, mb.rss_kb, mb.anon_kb, mb.file_kb);
  std::printf(
      "  in process, %7d banks: peak %ld kB (at end: rss %ld, anon %ld, file "
      "%ld kB)\n",
      1000, ms.max_rss_kb, ms.rss_kb, ms.anon_kb, ms.file_kb);

  std::printf(
      "\n[terminal] blzwahl on a pseudo-terminal, real forms library\n");
  TerminalFigures tb = terminal_figures(BLZ_BENCH_COMMAND, big, 10, 100, 20, 3);
  TerminalFigures ts = terminal_figures(BLZ_BENCH_COMMAND, small, 3, 20, 5, 1);
  print_samples("terminal round trip alone (tty echo)", tb.echo_us);
  print_samples("start to first list", tb.start_us);
  print_samples("Page Down, key to screen", tb.page_down_us);
  print_samples("End, key to screen", tb.end_us);
  print_samples("search *KOELN*, Enter to screen", tb.search_us);
  if (tb.silent + ts.silent > 0)
    std::printf("  WARNING: %d keys drew nothing\n", tb.silent + ts.silent);
  auto mem = [&](long banks, const TerminalFigures& t) {
    std::printf(
        "  %7ld banks: peak %ld kB; after the search VmRSS %ld kB "
        "(anon %ld, file %ld kB)\n",
        banks, t.max_rss_kb, t.memory.rss_kb, t.memory.anon_kb,
        t.memory.file_kb);
  };
  mem(n, tb);
  mem(1000, ts);

  std::printf("\n[in process] the program on the scripted forms library\n");
  std::vector<double> starts = start_in_process(big, 20);
  std::printf("  start to first list, first of the run: %.3f ms\n",
              starts.empty() ? 0 : starts[0] / 1000);
  print_samples("start to first list, later calls",
                {starts.begin() + 1, starts.end()});
  PagingFigures pf = paging_in_process(big, 300, 50);
  print_samples("Page Down, key to screen", pf.page_down_us);
  print_samples("End, key to screen", pf.end_us);
  print_samples("Home, key to screen", pf.home_us);
  std::printf("  highlighted after End: %.8s\n", pf.last_key.c_str());
  SearchFigures sf = search_in_process(big, 6);
  // The first search runs on pages not yet cached; it is shown, not used.
  std::vector<double> prog(sf.program_us.begin() + (sf.program_us.size() > 1),
                           sf.program_us.end());
  if (!sf.program_us.empty())
    std::printf("  search *KOELN*, first: %.1f ms\n", sf.program_us[0] / 1000);
  print_samples("search *KOELN*, Enter to list", prog);
  std::vector<double> pause(sf.pause_us.begin() + (sf.pause_us.size() > 1),
                            sf.pause_us.end()),
      work;
  for (std::size_t i = 0; i < prog.size(); ++i)
    work.push_back(prog[i] - pause[i]);
  print_samples("  of which the redraw pause (5/100 s)", pause);
  print_samples("  the rest: start, reads, VGSTAR, page", work);
  // The indicator turns by time: shown at once, then every 1/10 s of the
  // search, however many records are read meanwhile.
  std::string shows;
  for (std::size_t i = 0; i < sf.indicator_shows.size(); ++i)
    shows += fmt(" %.0f", sf.indicator_shows[i]) +
             fmt(" in %.0f ms;", sf.program_us[i] / 1000);
  std::printf("  indicator showings per search:%s\n", shows.c_str());
  print_samples("SQLite GLOB '*KOELN*' LIMIT 1, read as the bank file reads",
                sf.sqlite_plain_us);
  print_samples("  the same through a 1 GB memory map", sf.sqlite_us);
  SearchCosts sc = search_costs(big, 3);
  std::printf(
      "  breakdown, %ld records read to the first match (best of 3):\n"
      "    read next alone %.0f ms; a clock reading per record adds %.0f ms; "
      "a VGSTAR call per record adds %.0f ms\n",
      sc.records, sc.reads_ms, sc.clock_ms - sc.reads_ms,
      sc.vgstar_ms - sc.reads_ms);
  std::printf("  found: program %.37s | SQLite %.37s (%s)\n",
              sf.program_key.c_str(), sf.sqlite_key.c_str(),
              sf.program_key == sf.sqlite_key ? "same" : "DIFFERENT");

  std::printf("\nmachine: load average %s (after)\n\n", load_average().c_str());
  const double ratio = median(prog) / median(sf.sqlite_plain_us);
  target_line("1 search *KOELN* vs SQLite GLOB (in process)",
              fmt("%.2fx", ratio) + fmt(" (%.0f ms", median(prog) / 1000) +
                  fmt(" vs %.0f ms)", median(sf.sqlite_plain_us) / 1000),
              "<= 2x", ratio <= 2.0 && sf.program_key == sf.sqlite_key);
  const double wratio = median(work) / median(sf.sqlite_plain_us);
  target_line("1 the same without the redraw pause",
              fmt("%.2fx", wratio) + fmt(" (%.0f ms)", median(work) / 1000),
              "<= 2x", wratio <= 2.0);
  const double tratio = median(tb.search_us) / median(sf.sqlite_plain_us);
  if (tb.silent == 0) {
    target_line(
        "1 search *KOELN* vs SQLite GLOB (terminal)",
        fmt("%.2fx", tratio) + fmt(" (%.0f ms)", median(tb.search_us) / 1000),
        "<= 2x", tratio <= 2.0);
  } else {
    // A key that drew nothing means the session fell out of step with the
    // screen: its search figure measures something else.
    std::printf(
        "TARGET 1 search *KOELN* vs SQLite GLOB (terminal): not measured "
        "(%d keys drew nothing)\n",
        tb.silent);
  }
  target_line("2 Page Down key to screen (in process)",
              fmt("median %.3f ms", median(pf.page_down_us) / 1000) +
                  fmt(", max %.3f ms", percentile(pf.page_down_us, 1.0) / 1000),
              "<= 1 ms", median(pf.page_down_us) <= 1000);
  target_line("2 End key to screen (in process)",
              fmt("median %.3f ms", median(pf.end_us) / 1000) +
                  fmt(", max %.3f ms", percentile(pf.end_us, 1.0) / 1000),
              "<= 1 ms", median(pf.end_us) <= 1000);
  target_line("2 Page Down key to screen (terminal)",
              fmt("median %.3f ms", median(tb.page_down_us) / 1000) +
                  fmt(", max %.3f ms", percentile(tb.page_down_us, 1.0) / 1000),
              "<= 1 ms", median(tb.page_down_us) <= 1000);
  target_line("2 End key to screen (terminal)",
              fmt("median %.3f ms", median(tb.end_us) / 1000) +
                  fmt(", max %.3f ms", percentile(tb.end_us, 1.0) / 1000),
              "<= 1 ms", median(tb.end_us) <= 1000);
  target_line("3 start to first list (terminal, exec)",
              fmt("median %.1f ms", median(tb.start_us) / 1000) +
                  fmt(", max %.1f ms", percentile(tb.start_us, 1.0) / 1000),
              "<= 30 ms", median(tb.start_us) <= 30000);
  target_line("3 start to first list (in process, first)",
              fmt("%.1f ms", starts.empty() ? 0 : starts[0] / 1000), "<= 30 ms",
              !starts.empty() && starts[0] <= 30000);
  const double mib = 1024.0;
  target_line("4 peak RSS, 1M banks (terminal)",
              fmt("%.1f MB", tb.max_rss_kb / mib) +
                  fmt(" (1000 banks: %.1f MB)", ts.max_rss_kb / mib),
              "<= 16 MB", tb.max_rss_kb > 0 && tb.max_rss_kb <= 16 * 1024);
  target_line("4 peak RSS, 1M banks (in process)",
              fmt("%.1f MB", mb.max_rss_kb / mib) +
                  fmt(" (1000 banks: %.1f MB)", ms.max_rss_kb / mib),
              "<= 16 MB", mb.max_rss_kb > 0 && mb.max_rss_kb <= 16 * 1024);
  return 0;
}
