// The program's own costs, measured in this process on the scripted forms
// library (no terminal): from the key taken to the next wait for the user.
#ifndef BLZ_BENCH_APP_IN_PROCESS_FIGURES_H_
#define BLZ_BENCH_APP_IN_PROCESS_FIGURES_H_

#include <string>
#include <vector>

namespace blz::bench {

struct SearchFigures {
  std::vector<double> program_us;       // F9 pattern Enter: Enter to the list
  std::vector<double> pause_us;         // of which the busy redraw pause
  std::vector<double> sqlite_us;        // the GLOB query over the same rows
  std::vector<double> sqlite_plain_us;  // read as the bank file reads
  std::vector<int> indicator_shows;     // showings of the indicator
  std::string program_key, sqlite_key;  // what each found (search key)
};
// `rounds` searches for *KOELN* in one call, each followed by Home; beside
// each, during the list's wait, one SQLite query of the same first match.
SearchFigures search_in_process(const std::string& folder, int rounds);

struct PagingFigures {
  std::vector<double> page_down_us, end_us, home_us;
  std::string last_key;  // highlighted after End
};
PagingFigures paging_in_process(const std::string& folder, int page_downs,
                                int ends);

// Start of one call (program fields as in a new run) to the first list
// drawn, `runs` times in this process; the first is the first of the run.
std::vector<double> start_in_process(const std::string& folder, int runs);

// The memory scenario in this process: page downs, End, the search; then
// prints "maxrss_kb hwm_kb rss_kb anon_kb file_kb" on standard output.
int rss_child(const std::string& folder);

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_IN_PROCESS_FIGURES_H_
