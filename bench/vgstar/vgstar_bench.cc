// Nanoseconds per wild-card comparison on 37-character search keys padded to
// 80, as the search asks about every record it reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shared/fixed_text.h"
#include "vgstar/vgstar_compare.h"

namespace {

std::vector<blz::Text<80>> sample_keys() {
  const char* places[] = {"KOELN",
                          "BERLIN",
                          "MUENCHEN",
                          "HAMBURG",
                          "FRANKFURT AM MAIN",
                          "KOELN-MUELHEIM",
                          "DUESSELDORF",
                          "STUTTGART"};
  std::vector<blz::Text<80>> keys;
  for (int n = 0; n < 1024; ++n) {
    std::string code = std::to_string(10000000 + n * 87911 % 89999999);
    std::string key = code + places[n % 8];
    key.resize(37, ' ');
    keys.emplace_back(key);
  }
  return keys;
}

void BM_Vgstar(benchmark::State& state, const char* pattern_text) {
  const auto keys = sample_keys();
  const blz::Text<20> pattern(pattern_text);
  std::size_t n = 0;
  for (auto _ : state) {
    char answer =
        blz::vgstar::vgstar_compare(pattern.data(), keys[n++ & 1023].data());
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Vgstar, prefix, "3704*");
BENCHMARK_CAPTURE(BM_Vgstar, contains, "*KOELN*");
BENCHMARK_CAPTURE(BM_Vgstar, one_any, "37?4*");
BENCHMARK_CAPTURE(BM_Vgstar, ends_with, "*N");

}  // namespace

BENCHMARK_MAIN();
