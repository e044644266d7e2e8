// One account check through blzkonto.so, as a caller's loop makes it, on
// a directory of the December 2022 edition (imported into a folder of its
// own first), and the check-digit methods alone. Run by hand:
//   blzkonto_bench [EDITION]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "blzwahl.h"
#include "checkdigit/account.h"
#include "checkdigit/method_table.h"

namespace {

struct Bank {
  std::string sort_code, method;
};
std::vector<Bank> banks;

std::vector<std::string> random_accounts(std::size_t n) {
  std::mt19937_64 random(20221222);
  std::vector<std::string> accounts;
  for (std::size_t i = 0; i < n; ++i) {
    std::string a(10, '0');
    for (char& c : a) c = static_cast<char>('0' + random() % 10);
    accounts.push_back(a);
  }
  return accounts;
}

void BM_BlzkontoCall(benchmark::State& state) {
  const std::vector<std::string> accounts = random_accounts(4096);
  char result[2], iban[22];
  std::size_t i = 0;
  for (auto _ : state) {
    const Bank& b = banks[i % banks.size()];
    benchmark::DoNotOptimize(
        blzkonto(b.sort_code.data(), accounts[i % accounts.size()].data(),
                 result, iban));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlzkontoCall)->Unit(benchmark::kMicrosecond);

void BM_MethodAlone(benchmark::State& state) {
  const std::vector<std::string> texts = random_accounts(4096);
  std::vector<blz::checkdigit::Account> accounts(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k)
    blz::checkdigit::Account::parse(texts[k], accounts[k]);
  std::size_t i = 0;
  for (auto _ : state) {
    const Bank& b = banks[i % banks.size()];
    benchmark::DoNotOptimize(blz::checkdigit::check_account(
        b.method, b.sort_code, accounts[i % accounts.size()]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MethodAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string edition = argc > 1 && argv[1][0] != '-'
                                  ? argv[1]
                                  : std::string(BLZ_BENCH_EDITION);
  std::ifstream in(edition, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (line.size() >= 152 && line[8] == '1')
      banks.push_back({line.substr(0, 8), line.substr(150, 2)});
  if (banks.empty()) {
    std::fprintf(stderr, "blzkonto_bench: no banks in %s\n", edition.c_str());
    return 1;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("blzkonto-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string import = std::string(BLZ_BENCH_COMMAND) + " --dir '" +
                             folder.string() + "' import '" + edition +
                             "' > /dev/null";
  if (std::system(import.c_str()) != 0 || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "blzkonto_bench: import into %s failed\n",
                 folder.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  blzkonto_close_down();
  std::filesystem::remove_all(folder);
  return 0;
}
