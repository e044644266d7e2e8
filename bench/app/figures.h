// Small helpers to print the benchmark's figures: medians, percentiles and
// one line per target with "met" or "missed".
#ifndef BLZ_BENCH_APP_FIGURES_H_
#define BLZ_BENCH_APP_FIGURES_H_

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace blz::bench {

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i =
      static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}
inline double median(const std::vector<double>& v) {
  return percentile(v, 0.5);
}

// "<label>: <figure> (target <target>): met|missed"
inline void target_line(const char* label, const std::string& figure,
                        const std::string& target, bool met) {
  std::printf("TARGET %-44s %s (target %s): %s\n", label, figure.c_str(),
              target.c_str(), met ? "met" : "missed");
}

// "<label>: <figure> (<note>)": a figure beside a limit rather than a
// target, in the same summary.
inline void limit_line(const char* label, const std::string& figure,
                       const std::string& note) {
  std::printf("TARGET %-44s %s (%s)\n", label, figure.c_str(), note.c_str());
}

inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_FIGURES_H_
