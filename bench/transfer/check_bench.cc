// What the check before an import costs: SQLite's integrity_check (which
// the import runs, IndexedFile::check_integrity) and the quicker
// quick_check beside it (which misses an index that no longer agrees with
// its table), on a directory of 999,999 banks imported from a generated
// edition; its first import for scale.
//
// Usage: check_bench [--runs N] [--lines N]
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "generated_edition.h"
#include "platform/isam/indexed_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// quick_check, as SQLite's own tool runs it.
bool quick_check(const std::string& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st,
                                nullptr) == SQLITE_OK &&
       sqlite3_step(st) == SQLITE_ROW &&
       std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                   "ok") == 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::size_t lines = 999999;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--lines") == 0) {
      lines = static_cast<std::size_t>(std::atol(argv[i + 1]));
    }
  }
  char pattern[] = "/tmp/blz-check-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string work = pattern;
  const std::string edition = work + "/edition.txt";
  blz::bench::write_generated_edition(edition, lines);
  const std::string command = std::string(BLZ_BENCH_COMMAND) + " --dir " +
                              work + " import " + edition + " >/dev/null";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "the import failed\n");
    return 1;
  }
  const double import_seconds = seconds_since(start);
  const std::string path = work + "/blz.idd";

  std::vector<double> quick, full;
  for (int run = 0; run < runs; ++run) {
    blz::isam::IndexedFile f(path, blz::directory::bank_file_description());
    f.set_journal(blz::isam::Journal::kWal);
    if (f.open(blz::isam::OpenMode::kInputOutput).str() != "00") return 1;
    start = Clock::now();
    if (f.check_integrity().str() != "00") {
      std::fprintf(stderr, "integrity_check found damage\n");
      return 1;
    }
    full.push_back(seconds_since(start));
    f.close();
    start = Clock::now();
    if (!quick_check(path)) {
      std::fprintf(stderr, "quick_check found damage\n");
      return 1;
    }
    quick.push_back(seconds_since(start));
  }
  std::printf("directory of %zu banks, %.0f MiB; its first import %.2f s\n",
              lines, double(fs::file_size(path)) / (1 << 20), import_seconds);
  std::printf("integrity_check (before every import): min %.3f s, median %.3f s\n",
              *std::min_element(full.begin(), full.end()), median(full));
  std::printf("quick_check (beside it):               min %.3f s, median %.3f s\n",
              *std::min_element(quick.begin(), quick.end()), median(quick));
  fs::remove_all(work);
  return 0;
}
