// Where the search's time goes: the same forward reading of the bank file
// from the first key up to the first match, alone and with each of the
// search's per-record costs added (the clock read for the indicator, the
// call of VGSTAR).
#ifndef BLZ_BENCH_APP_COST_BREAKDOWN_H_
#define BLZ_BENCH_APP_COST_BREAKDOWN_H_

#include <string>

namespace blz::bench {

struct SearchCosts {
  long records = 0;      // records read up to the first match
  double reads_ms = 0;   // read next alone
  double clock_ms = 0;   // + one clock reading per record
  double vgstar_ms = 0;  // + one VGSTAR call per record
};

// Best of `rounds` for each; "blz.idd" in `folder`.
SearchCosts search_costs(const std::string& folder, int rounds);

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_COST_BREAKDOWN_H_
