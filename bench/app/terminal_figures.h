// The blzwahl command on a pseudo-terminal under the real forms library:
// from the start or a key written to the screen drawn.
#ifndef BLZ_BENCH_APP_TERMINAL_FIGURES_H_
#define BLZ_BENCH_APP_TERMINAL_FIGURES_H_

#include <string>
#include <vector>

#include "pty_session.h"

namespace blz::bench {

struct TerminalFigures {
  std::vector<double> echo_us;   // a key echoed by the terminal itself
  std::vector<double> start_us;  // exec to the first list drawn
  std::vector<double> page_down_us, end_us, search_us;
  int silent = 0;        // keys that drew nothing (should be 0)
  ProcessMemory memory;  // after paging, End and the search
  long max_rss_kb = -1;  // peak resident size of the whole run
};

// `starts` starts (each left with Esc) and one session with page downs,
// End/Home pairs and searches for *KOELN* on "blz.idd" in `folder`.
TerminalFigures terminal_figures(const std::string& command,
                                 const std::string& folder, int starts,
                                 int page_downs, int ends, int searches);

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_TERMINAL_FIGURES_H_
