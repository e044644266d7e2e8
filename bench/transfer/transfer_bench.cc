// Figures for the import: a first import of the December 2022 edition, the
// update from September to December, and beside them `sqlite3 .import` of
// the same rows as CSV; each the median of five runs. The import writes in
// batches of the bank file (a few synced commits in all), sqlite3 in one
// transaction. Usage: transfer_bench [DATA_FOLDER]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "transfer/export_csv.h"
#include "transfer/import_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using blz::transfer::ImportOptions;
using blz::transfer::run_export;
using blz::transfer::run_import;

std::string temp_folder() {
  char pattern[] = "/tmp/blz-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Imports `file` into `folder`; returns seconds, or -1 on failure.
double timed_import(const std::string& folder, const std::string& file) {
  std::ostringstream out, err;
  auto start = Clock::now();
  int rc = run_import(folder, file, out, err, ImportOptions{});
  double s = seconds_since(start);
  if (rc != 0) {
    std::fprintf(stderr, "%s", err.str().c_str());
    return -1;
  }
  return s;
}

constexpr int kRuns = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* what, double seconds, std::size_t records) {
  std::printf("%-44s %8.3f s %10.0f records/s\n", what, seconds,
              records / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : BLZ_SHIPPED_DATA_DIR;
  const std::string september = data + "/bundesbank-blz-2022-09-07.txt";
  const std::string december = data + "/bundesbank-blz-2022-12-22.txt";
  if (!fs::exists(september) || !fs::exists(december)) {
    std::fprintf(stderr, "transfer_bench: no editions in %s\n", data.c_str());
    return 1;
  }
  constexpr std::size_t kDecemberRecords = 14845;  // lines not marked "D"
  constexpr std::size_t kUpdateWrites = 7 + 151 + 60;

  std::vector<double> fresh_runs, step_runs;
  std::vector<std::string> folders;
  for (int run = 0; run < kRuns; ++run) {
    folders.push_back(temp_folder());
    double s = timed_import(folders.back(), december);
    if (s < 0) return 1;
    fresh_runs.push_back(s);
  }
  const std::string first = folders.front();
  double fresh = median(fresh_runs);
  report("import December 2022 into an empty folder", fresh, kDecemberRecords);

  for (int run = 0; run < kRuns; ++run) {
    folders.push_back(temp_folder());
    if (timed_import(folders.back(), september) < 0) return 1;
    double s = timed_import(folders.back(), december);
    if (s < 0) return 1;
    step_runs.push_back(s);
  }
  double step = median(step_runs);
  report("update September -> December 2022", step, kDecemberRecords);
  std::printf("%-44s %8.1f ms for %zu writes\n", "", step * 1000,
              kUpdateWrites);

  // The same rows as CSV, loaded by the sqlite3 shell into a table with the
  // same two unique keys.
  const std::string csv = first + "/rows.csv";
  {
    std::ofstream f(csv);
    std::ostringstream err;
    if (run_export(first, f, err) != 0) return 1;
  }
  const std::string db = first + "/rows.db";
  const std::string script = first + "/load.sql";
  {
    std::ofstream f(script);
    f << "CREATE TABLE bank(number TEXT PRIMARY KEY, sort_code TEXT, "
         "key_text TEXT, short_text TEXT, long_text TEXT, extra_text TEXT, "
         "short_code TEXT, UNIQUE(sort_code, key_text));\n"
         ".mode csv\n.separator ;\n.import --skip 1 "
      << csv << " bank\n";
  }
  const std::string command = "sqlite3 " + db + " < " + script;
  std::vector<double> sqlite_runs;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove(db);
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "transfer_bench: sqlite3 failed\n");
      return 1;
    }
    sqlite_runs.push_back(seconds_since(start));
  }
  double sqlite = median(sqlite_runs);
  report("sqlite3 .import of the same rows (one txn)", sqlite,
         kDecemberRecords);
  std::printf("import / sqlite3 .import: %.1fx (goal: 2x)\n", fresh / sqlite);

  blz::directory::reset_bank_file();
  for (const std::string& folder : folders) fs::remove_all(folder);
  return 0;
}
