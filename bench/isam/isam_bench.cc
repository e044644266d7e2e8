// Figures for indexed files on a bank file of many records:
//   open of the file, page fill (start + 10 read next), full forward scan by
//   read next beside a bare SQLite ordered scan of the same table, and the
//   write of one record and the commit of a group of 2,000 writes with each
//   journal.
//
// Usage: isam_bench [records] [folder]
//   records  default 1000000; folder default $BLZ_BENCH_DIR or
//   /var/tmp/blz-bench.
// The big file is built once and reused while it holds that many records.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bulk_file.h"
#include "platform/isam/indexed_file.h"

namespace {

using namespace blz::isam;
using blz::bench::count_records;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRecord = 155;

// The page cache and memory map the indexed-file service sets on its
// connections; the bare SQLite figures run with the same, for a fair
// comparison, and once with a big memory map beside them.
constexpr const char* kServiceSettings =
    "PRAGMA mmap_size=0; PRAGMA cache_size=-2048";
constexpr const char* kBigMmap = "PRAGMA mmap_size=1073741824";

FileDescription bank_description() {
  return FileDescription{kRecord, kRecord, KeySpec{0, 8}, KeySpec{8, 37}};
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A bank record: number i, a sort code and key text that spread over the
// key space, unique by the number at the end of the key text.
std::string make_record(long i, std::mt19937& rng) {
  char buf[kRecord + 64];
  std::string key_text;
  static const char* words[] = {
      "SPARKASSE",     "VOLKSBANK", "RAIFFEISENBANK",  "COMMERZBANK",
      "DEUTSCHE BANK", "POSTBANK",  "HYPOVEREINSBANK", "SPARDA"};
  key_text = words[rng() % 8];
  std::snprintf(buf, sizeof buf,
                "%08ld%08u%-29.29s%-27.27s%-58.58s%-20.20s%-5.5s", i,
                static_cast<unsigned>(rng() % 100000000),
                (key_text + " " + std::to_string(i)).c_str(), "Kurzbezeichnung",
                "Bezeichnung der Bank in voller Laenge", "Ort", "ABCDE");
  return std::string(buf, kRecord);
}

// The file of n records, built in one transaction.
void build(const std::string& path, long n) {
  std::mt19937 rng(1);
  blz::bench::build_bulk_file(path, bank_description(), n,
                              [&](long i) { return make_record(i + 1, rng); });
}

// Bare SQLite: every record in the order of `column`, each copied out, on a
// connection with `settings`.
double bare_scan(const std::string& path, const char* column, long* rows,
                 const char* settings) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_exec(db, settings, nullptr, nullptr, nullptr);
  std::string sql = std::string("SELECT data FROM records ORDER BY ") + column;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  char area[kRecord];
  *rows = 0;
  auto t0 = Clock::now();
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::memcpy(area, sqlite3_column_blob(st, 0), sqlite3_column_bytes(st, 0));
    ++*rows;
  }
  auto t = micros(Clock::now() - t0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return t;
}

double service_scan(const std::string& path, KeyRef key, long* rows) {
  IndexedFile f(path, bank_description());
  f.open(OpenMode::kInputOutput);
  char area[kRecord];
  std::memset(area, 0, sizeof area);
  *rows = 0;
  auto t0 = Clock::now();
  f.start(key, StartOp::kGreaterOrEqual, area);
  while (f.read_next(area) == kOk) ++*rows;
  return micros(Clock::now() - t0);
}

void write_figures(const std::string& folder, Journal journal,
                   const char* name) {
  std::string path = folder + "/write-" + name + ".idd";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix);
  }
  IndexedFile f(path, bank_description());
  f.set_journal(journal);
  f.open(OpenMode::kOutput);
  f.close();
  f.open(OpenMode::kInputOutput);
  std::mt19937 rng(2);
  std::vector<double> writes, rewrites;
  long next = 1;
  for (; next <= 200; ++next) {
    std::string r = make_record(next, rng);
    auto t0 = Clock::now();
    f.write(r.data(), kRecord);
    writes.push_back(micros(Clock::now() - t0));
    r[60] = 'X';
    t0 = Clock::now();
    f.rewrite(r.data(), kRecord);
    rewrites.push_back(micros(Clock::now() - t0));
  }
  std::printf(
      "write one record (%s, synchronous=FULL): median %.0f us (%.0f commits "
      "a second); rewrite %.0f us\n",
      name, median(writes), 1e6 / median(writes), median(rewrites));

  // Groups of 2,000 writes as the import makes them: the commit at the end
  // of each group, and records a second over the whole run.
  constexpr int kGroups = 10;
  constexpr int kGroupSize = 2000;
  std::vector<double> commits;
  auto start = Clock::now();
  for (int g = 0; g < kGroups; ++g) {
    f.begin_change_group();
    for (int i = 0; i < kGroupSize; ++i, ++next) {
      std::string r = make_record(next, rng);
      f.write(r.data(), kRecord);
    }
    auto t0 = Clock::now();
    f.end_change_group();
    commits.push_back(micros(Clock::now() - t0));
  }
  double total = micros(Clock::now() - start);
  std::printf(
      "groups of %d writes (%s): commit median %.0f us (%.0f commits a "
      "second), %.0f records a second\n",
      kGroupSize, name, median(commits), 1e6 / median(commits),
      kGroups * kGroupSize * 1e6 / total);
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string folder = argc > 2 ? argv[2]
                       : std::getenv("BLZ_BENCH_DIR")
                           ? std::getenv("BLZ_BENCH_DIR")
                           : "/var/tmp/blz-bench";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/blz-" + std::to_string(n) + ".idd";
  if (count_records(path) != n) {
    std::printf("building %s with %ld records ...\n", path.c_str(), n);
    auto t0 = Clock::now();
    build(path, n);
    std::printf("  built in %.1f s\n", micros(Clock::now() - t0) / 1e6);
  }
  std::printf("file %s: %ld records, %.1f MB\n", path.c_str(), n,
              std::filesystem::file_size(path) / 1e6);

  // Open (and close) of the file.
  std::vector<double> opens;
  for (int i = 0; i < 50; ++i) {
    IndexedFile f(path, bank_description());
    auto t0 = Clock::now();
    f.open(OpenMode::kInputOutput);
    opens.push_back(micros(Clock::now() - t0));
    f.close();
  }
  std::printf("open for input-output: median %.0f us\n", median(opens));

  // Page fill: start >= at a random search key, then 10 read next; the
  // first round runs on pages not yet touched by this process, the second
  // on the same keys again. Beside it one bare SQLite query for 10 rows.
  {
    IndexedFile f(path, bank_description());
    f.open(OpenMode::kInputOutput);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, kServiceSettings, nullptr, nullptr, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT data FROM records WHERE ak>=?1 ORDER BY ak LIMIT 10", -1,
        &q, nullptr);
    for (const char* round : {"first", "again"}) {
      std::mt19937 rng(3);
      std::vector<double> fills, bare;
      char area[kRecord];
      for (int i = 0; i < 2000; ++i) {
        std::snprintf(area + 8, 9, "%08u",
                      static_cast<unsigned>(rng() % 100000000));
        auto t0 = Clock::now();
        if (f.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, area, 37) ==
            kOk) {
          for (int j = 0; j < 10; ++j) f.read_next(area);
        }
        fills.push_back(micros(Clock::now() - t0));
        std::snprintf(area + 8, 9, "%08u",
                      static_cast<unsigned>(rng() % 100000000));
        t0 = Clock::now();
        sqlite3_bind_blob(q, 1, area + 8, 8, SQLITE_STATIC);
        while (sqlite3_step(q) == SQLITE_ROW) {
          std::memcpy(area, sqlite3_column_blob(q, 0), kRecord);
        }
        sqlite3_reset(q);
        bare.push_back(micros(Clock::now() - t0));
      }
      std::printf(
          "page fill (start + 10 read next, search key), %s: median %.1f us "
          "(bare SQLite query of 10 rows: %.1f us)\n",
          round, median(fills), median(bare));
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
  }

  // Full forward scans, warm cache (one untimed pass first).
  long rows = 0, rows2 = 0;
  bare_scan(path, "ak", &rows, kServiceSettings);
  for (auto [column, key, label] :
       {std::tuple{"ak", KeyRef::kAlternate, "search key"},
        std::tuple{"pk", KeyRef::kPrime, "record number"}}) {
    std::vector<double> bare, mapped, svc;
    for (int i = 0; i < 3; ++i) {
      bare.push_back(bare_scan(path, column, &rows, kServiceSettings));
      mapped.push_back(bare_scan(path, column, &rows, kBigMmap));
      svc.push_back(service_scan(path, key, &rows2));
    }
    double b = median(bare), m = median(mapped), s = median(svc);
    std::printf(
        "full scan by %s: bare SQLite %.0f ms (%ld rows; %.0f ms with a 1 GB "
        "mmap), "
        "read next %.0f ms (%ld rows, %.0f ns a record), ratio %.2f\n",
        label, b / 1000, rows, m / 1000, s / 1000, rows2, s * 1000 / rows2,
        s / b);
  }

  // Record locks: locked reads of many neighbouring records (as an update
  // import takes them), then one commit that releases them all.
  {
    IndexedFile f(path, bank_description());
    f.open(OpenMode::kInputOutput);
    const long count = std::min(n, 60000L);
    char area[kRecord];
    auto t0 = Clock::now();
    for (long i = 1; i <= count; ++i) {
      std::snprintf(area, 9, "%08ld", i);
      f.read(KeyRef::kPrime, area, nullptr, true);
    }
    const double locked = micros(Clock::now() - t0);
    t0 = Clock::now();
    f.commit();
    std::printf(
        "locked reads of %ld neighbouring records: %.0f ms (%.1f us each), "
        "commit %.1f ms\n",
        count, locked / 1000, locked / count, micros(Clock::now() - t0) / 1000);
  }

  write_figures(folder, Journal::kRollback, "rollback");
  write_figures(folder, Journal::kWal, "wal");
  return 0;
}
