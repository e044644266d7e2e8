// The key-text planning of the import (assign_key_texts) on editions where
// a share of the lines (0, 50 or 100 percent) name one sort code, one place,
// one postcode and no PAN, so that all of them meet in every rule until
// the Datensatznummer (rule 4) tells them apart; the other lines have
// sort codes and places of their own. Time per office stays flat as the
// edition grows (the fitted complexity is printed: n log n at most), where
// comparing every pair of such offices took 5 s for 40,000 and more than
// two minutes for a million.
//   key_text_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "transfer/import_edition.h"
#include "transfer/import_key_text.h"

namespace {

using blz::transfer::EditionRecord;

// `lines` offices, `shared_percent` of them (spread through the edition)
// in one sort code and place.
std::vector<EditionRecord> edition(std::size_t lines, int shared_percent) {
  std::vector<EditionRecord> offices(lines);
  for (std::size_t n = 0; n < lines; ++n) {
    EditionRecord& r = offices[n];
    const bool shared = static_cast<int>(n % 100) < shared_percent;
    char text[40];
    std::snprintf(text, sizeof text, "%08zu", shared ? 37040044 : 10000000 + n);
    r.sort_code = std::string_view(text, 8);
    std::snprintf(text, sizeof text, "ORT %zu", n);
    r.place = shared ? std::string_view("K\x94ln") : std::string_view(text);
    r.postcode = "50447";
    std::snprintf(text, sizeof text, "%06zu", n + 1);
    r.record_id = std::string_view(text, 6);
    r.line = n + 1;
    r.id_value = static_cast<std::uint32_t>(n + 1);
    r.code_value =
        shared ? 37040044u : static_cast<std::uint32_t>(10000000 + n);
  }
  return offices;
}

void BM_AssignKeyTexts(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::vector<EditionRecord> offices =
      edition(lines, static_cast<int>(state.range(1)));
  std::vector<const EditionRecord*> pointers;
  for (const EditionRecord& r : offices) pointers.push_back(&r);
  const blz::transfer::TakenKeys taken;
  std::vector<blz::Text<29>> key_texts;
  blz::transfer::KeyRuleCounts counts{};
  std::string error;
  for (auto _ : state) {
    if (!blz::transfer::assign_key_texts(pointers, taken, key_texts, counts,
                                         error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(key_texts.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines));
  state.SetComplexityN(static_cast<int64_t>(lines));
}

BENCHMARK(BM_AssignKeyTexts)
    ->ArgsProduct({{5000, 10000, 20000, 40000, 250000, 999999}, {100}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_AssignKeyTexts)
    ->ArgsProduct({{40000, 999999}, {0, 50}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
