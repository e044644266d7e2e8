// Fills the file in one SQLite transaction on the schema the bank file
// creates: a million records written one transaction each through the
// bank-file operations would take far too long.
#include "bench_directory.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "directory/bank_file.h"
#include "directory/bank_record.h"
#include "platform/isam/indexed_file.h"

namespace blz::bench {
namespace {

using directory::BankRecord;

// Cities whose folded names never contain KOELN.
constexpr const char* kCities[] = {
    "BERLIN",  "HAMBURG",  "MUENCHEN",  "FRANKFURT", "STUTTGART", "DUESSELDORF",
    "DORTMUND", "ESSEN",   "LEIPZIG",   "BREMEN",    "DRESDEN",   "HANNOVER",
    "NUERNBERG", "DUISBURG", "BOCHUM",  "WUPPERTAL", "BIELEFELD", "BONN"};
constexpr const char* kBanks[] = {"SPARKASSE", "VOLKSBANK", "RAIFFEISENBANK",
                                  "COMMERZBANK", "POSTBANK", "SPARDA-BANK"};

// The bank at position j (0 .. n-1) of the key order.
BankRecord make_bank(long j, long n) {
  BankRecord r{};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08ld", j + 1);
  r.record_number = buf;
  std::snprintf(buf, sizeof buf, "%08ld", 10000000 + j * (89999999 / n));
  r.sort_code = buf;
  const bool koeln = j >= n - n / 10 && j % 7 == 0;
  std::string city = koeln ? "KOELN" : kCities[j % 18];
  std::string bank = kBanks[(j / 18) % 6];
  r.key_text = city + " " + bank;
  r.short_text = bank + " " + city;
  r.long_text = bank + " " + city + " Hauptstelle";
  r.extra_text = city;
  std::snprintf(buf, sizeof buf, "%05ld", j % 100000);
  r.short_code = buf;
  return r;
}

void build(const std::string& path, long n) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".lck");
  {
    isam::IndexedFile f(path, directory::bank_file_description());
    if (f.open(isam::OpenMode::kOutput).str() != "00") {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      std::exit(1);
    }
    f.close();
  }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO records(pk, ak, data) VALUES(?1, ?2, ?3)",
                     -1, &st, nullptr);
  for (long j = 0; j < n; ++j) {
    BankRecord r = make_bank(j, n);
    sqlite3_bind_blob(st, 1, r.bytes() + directory::kRecordNumberOffset,
                      directory::kRecordNumberLength, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, r.bytes() + directory::kSearchKeyOffset,
                      directory::kSearchKeyLength, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, r.bytes(), directory::kBankRecordLength,
                      SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT; VACUUM", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

std::string bench_base_folder() {
  const char* set = std::getenv("BLZ_BENCH_DIR");
  return set && *set ? set : "/var/tmp/blz-bench-app";
}

long count_records(const std::string& path) {
  if (!std::filesystem::exists(path)) return -1;
  sqlite3* db = nullptr;
  long n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

std::string ensure_directory(const std::string& base, long n) {
  const std::string folder = base + "/banks-" + std::to_string(n);
  const std::string path = folder + "/blz.idd";
  std::filesystem::create_directories(folder);
  if (count_records(path) != n) {
    std::printf("building %s with %ld banks ...\n", path.c_str(), n);
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    build(path, n);
    std::printf("  built in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                    .count());
  }
  return folder;
}

}  // namespace blz::bench
