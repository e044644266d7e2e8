#include "platform/isam/sqlite_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "platform/isam/progress_ticker.h"
#include "platform/isam/record_conditions.h"
#include "platform/isam/sqlite_key_dividers.h"

namespace blz::isam {
namespace {

// Below this many pages (about 35,000 records of the bank file) one
// statement reads the range in a few milliseconds: not worth any threads.
constexpr sqlite3_int64 kLeastPagesToSplit = 2048;
// Worker threads at most, besides the search's own; each holds a small
// page cache and a few dozen records.
constexpr unsigned kMostWorkers = 4;
// Parts per reading thread: enough for the fast ones to take over from a
// slow one.
constexpr std::size_t kPartsPerThread = 4;

int step_done(sqlite3* db, sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
  sqlite3_reset(st);
  return rc;
}

unsigned worker_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : std::min(kMostWorkers, cores - 1);
}

}  // namespace

int SqliteSearch::attach(sqlite3* db, const FileDescription& description,
                         ReaderOpening opening) {
  db_ = db;
  description_ = description;
  opening_ = std::move(opening);
  int rc = query_.attach(db);
  auto add = [&](const char* sql, sqlite3_stmt** st) {
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, st,
                              nullptr);
  };
  add("BEGIN", &begin_);
  add("COMMIT", &commit_);
  add("ROLLBACK", &rollback_);
  add("PRAGMA page_count", &page_count_);
  return rc;
}

void SqliteSearch::detach() {
  query_.detach();
  for (sqlite3_stmt** st : {&begin_, &commit_, &rollback_, &page_count_}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  db_ = nullptr;
}

std::vector<std::string> SqliteSearch::split_points(const ScanRequest& request,
                                                    const KeyBounds& whole) {
  // Only in the table's own order, which the dividers divide.
  const KeyRef table_order =
      description_.alternate_key ? KeyRef::kAlternate : KeyRef::kPrime;
  const unsigned workers = worker_count();
  if (request.key != table_order || workers == 0) return {};
  sqlite3_int64 pages = 0;
  if (sqlite3_step(page_count_) == SQLITE_ROW)
    pages = sqlite3_column_int64(page_count_, 0);
  sqlite3_reset(page_count_);
  if (pages < kLeastPagesToSplit) return {};

  const std::size_t parts = kPartsPerThread * (workers + 1);
  const KeySpec& ks = table_order == KeyRef::kPrime
                          ? description_.prime_key
                          : *description_.alternate_key;
  std::vector<std::string> inside;
  for (std::string& d : key_dividers(db_, ks.length, parts)) {
    if (d <= whole.low) continue;
    if (whole.high && d > *whole.high) break;
    inside.push_back(std::move(d));
  }
  if (inside.size() < 2) return {};
  // At most parts - 1 of them, evenly spread.
  if (inside.size() >= parts) {
    std::vector<std::string> spread;
    for (std::size_t i = 1; i < parts; ++i)
      spread.push_back(inside[i * inside.size() / parts]);
    spread.erase(std::unique(spread.begin(), spread.end()), spread.end());
    inside = std::move(spread);
  }
  return inside;
}

int SqliteSearch::run(const ScanRequest& request, const RecordFilter& filter,
                      std::string* record) {
  const KeySpec& ks = request.key == KeyRef::kPrime
                          ? description_.prime_key
                          : *description_.alternate_key;
  KeyBounds whole;
  whole.low.assign(request.from);
  whole.low_inclusive = request.inclusive;
  // A shorter last key stands for itself followed by bytes 255.
  if (filter.last_key) {
    whole.high = filter.last_key->substr(0, ks.length);
    whole.high->resize(ks.length, '\xff');
  }
  RecordConditions conditions(filter.any_of);
  ProgressTicker ticker(filter.progress);
  auto search_here = [&](const KeyBounds& bounds, std::string* found) {
    return query_.visit(request.key, bounds, &conditions, &ticker,
                        [&](std::string_view r) {
                          if (!filter.accept(r)) return false;
                          found->assign(r);
                          return true;
                        });
  };

  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  if (own_transaction) {
    const int rc = step_done(db_, begin_);
    if (rc != SQLITE_DONE) return rc;
  }
  std::vector<std::string> dividers;
  if (own_transaction && !conditions.empty())
    dividers = split_points(request, whole);
  const int rc =
      dividers.empty()
          ? search_here(whole, record)
          : split_search(opening_, request.key, ks, whole, dividers,
                         static_cast<int>(worker_count()), conditions, filter,
                         &ticker, search_here, record);
  if (own_transaction && step_done(db_, commit_) != SQLITE_DONE &&
      !sqlite3_get_autocommit(db_)) {
    step_done(db_, rollback_);
  }
  return rc;
}

}  // namespace blz::isam
