/*
 * Finds the first record of a key range that a filter accepts, using one SQL statement whose WHERE
 * clause calls back into the filter, so refused rows never leave SQLite. After attach, run
 * publishes its filter, conditions and ticker through visit_, steps the statement, and clears
 * visit_ again. Prepared statements are kept by their SQL text until detach.
 */
#include "platform/isam/sqlite_search.h"

#include <sqlite3.h>

#include "platform/isam/progress_ticker.h"
#include "platform/isam/record_conditions.h"

namespace blz::isam {

struct SqliteSearch::Visit {
  const RecordFilter& filter;
  const RecordConditions& conditions;  // empty when the key decides
  ProgressTicker& ticker;
};

namespace {

constexpr const char* kDecidesFunction = "blz_decides";

// blz_decides(key or data): 1 when the filter of the search under way
// accepts the row. Outside a search (the function is the connection's for
// good) it accepts nothing.
void decides(sqlite3_context* context, int, sqlite3_value** args) {
  using Visit = SqliteSearch::Visit;
  // The user data is the address of the visit_ pointer, not of a Visit, so one registration serves
  // successive searches.
  const Visit* v =
      *static_cast<const Visit* const*>(sqlite3_user_data(context));
  if (v == nullptr) {
    sqlite3_result_int(context, 0);
    return;
  }
  const void* blob = sqlite3_value_blob(args[0]);
  const std::string_view bytes(
      blob == nullptr ? "" : static_cast<const char*>(blob),
      static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
  v->ticker.tick();
  bool accepted;
  if (v->filter.accept_key) {
    accepted = v->filter.accept_key(bytes);
  } else {
    // The cheap condition goes first and spares the filter call when it fails.
    accepted = v->conditions.may_pass(bytes) && v->filter.accept(bytes);
  }
  sqlite3_result_int(context, accepted ? 1 : 0);
}

void bind_blob(sqlite3_stmt* st, int i, std::string_view bytes) {
  // SQLITE_STATIC makes no copy: the bytes must stay alive and unchanged while the statement is
  // stepped.
  sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

}  // namespace

int SqliteSearch::attach(sqlite3* db, const FileDescription& description) {
  db_ = db;
  description_ = description;
  return sqlite3_create_function(db, kDecidesFunction, 1, SQLITE_UTF8, &visit_,
                                 &decides, nullptr, nullptr);
}

void SqliteSearch::detach() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
  db_ = nullptr;
}

sqlite3_stmt* SqliteSearch::statement(KeyRef key, bool inclusive, bool bounded,
                                      bool by_key, int* rc) {
  // For an inclusive, bounded search by prime key this gives "SELECT data FROM records WHERE
  // pk>=?1 AND pk<=?2 AND blz_decides(pk) ORDER BY pk".
  const std::string c = key == KeyRef::kPrime ? "pk" : "ak";
  std::string sql =
      "SELECT data FROM records WHERE " + c + (inclusive ? ">=" : ">") + "?1";
  if (bounded) sql += " AND " + c + "<=?2";
  sql += std::string(" AND ") + kDecidesFunction + "(" + (by_key ? c : "data") +
         ") ORDER BY " + c;
  sqlite3_stmt*& st = statements_[sql];
  if (st == nullptr) {
    *rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                             &st, nullptr);
    if (*rc != SQLITE_OK) {
      // Drops the null entry that the lookup inserted.
      statements_.erase(sql);
      return nullptr;
    }
  }
  return st;
}

int SqliteSearch::run(const ScanRequest& request, const RecordFilter& filter,
                      std::string* record) {
  // Any key other than kPrime requires a description with an alternate key.
  const KeySpec& ks = request.key == KeyRef::kPrime
                          ? description_.prime_key
                          : *description_.alternate_key;
  // A shorter last key stands for itself followed by bytes 255.
  std::string last;
  if (filter.last_key) {
    // With a key length of 8, "1234" becomes "1234" plus four 0xFF bytes, so keys beginning with
    // "1234" stay within the bound; a longer key is cut to 8.
    last = filter.last_key->substr(0, ks.length);
    last.resize(ks.length, '\xff');
  }
  const bool by_key = static_cast<bool>(filter.accept_key);
  int rc = SQLITE_OK;
  sqlite3_stmt* st = statement(request.key, request.inclusive,
                               filter.last_key.has_value(), by_key, &rc);
  if (st == nullptr) return rc;
  bind_blob(st, 1, request.from);
  if (filter.last_key) bind_blob(st, 2, last);

  const RecordConditions conditions(
      by_key ? std::vector<std::vector<Contained>>{} : filter.any_of);
  ProgressTicker ticker(filter.progress);
  const Visit visit{filter, conditions, ticker};
  visit_ = &visit;
  // One step is enough: rows come in key order, so the first is the lowest accepted key.
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    // Copied before the reset, which invalidates the column's memory.
    record->assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  } else if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db_);
  }
  // visit lives on this stack frame, so the pointer must not outlast it.
  visit_ = nullptr;
  sqlite3_reset(st);
  return rc;
}

}  // namespace blz::isam
