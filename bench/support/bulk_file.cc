#include "bulk_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace blz::bench {

void build_bulk_file(const std::string& path,
                     const isam::FileDescription& description, long count,
                     const std::function<std::string(long)>& record) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".lck");
  {
    isam::IndexedFile f(path, description);
    if (f.open(isam::OpenMode::kOutput) != isam::kOk) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      std::exit(1);
    }
    f.close();
  }
  const isam::KeySpec prime = description.prime_key;
  const isam::KeySpec alternate = description.alternate_key.value_or(prime);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  const char* sql = description.alternate_key
                        ? "INSERT INTO records(pk, ak, data) VALUES(?1, ?2, ?3)"
                        : "INSERT INTO records(pk, data) VALUES(?1, ?3)";
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  for (long i = 0; i < count; ++i) {
    const std::string r = record(i);
    sqlite3_bind_blob(st, 1, r.data() + prime.offset, prime.length,
                      SQLITE_TRANSIENT);
    if (description.alternate_key)
      sqlite3_bind_blob(st, 2, r.data() + alternate.offset, alternate.length,
                        SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, r.data(), static_cast<int>(r.size()),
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

}  // namespace blz::bench
