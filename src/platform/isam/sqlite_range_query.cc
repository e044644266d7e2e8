/*
 * Builds, caches and steps the range statements. attach() ties the SQL function to the conditions_
 * member, and visit() points that member at its caller's conditions for the length of one run, so
 * the function is registered once and serves each visit. Statement, progress handler and
 * conditions_ are shared state of the object and its connection, so `take` must not start another
 * visit on the same object.
 */
#include "platform/isam/sqlite_range_query.h"

#include <sqlite3.h>

#include "platform/isam/progress_ticker.h"
#include "platform/isam/record_conditions.h"

namespace blz::isam {
namespace {

constexpr const char* kConditionFunction = "blz_may_pass";
// SQLite's virtual-machine steps between two calls of the progress handler:
// a few hundred records' worth.
constexpr int kStepsPerProgressCall = 2000;

// blz_may_pass(data): 1 when the record may pass the conditions of the
// visit under way (every record when none runs).
void may_pass(sqlite3_context* context, int, sqlite3_value** args) {
  // The user data is the address of conditions_, not its value, so each call sees what visit() has
  // set by then.
  const RecordConditions* c =
      *static_cast<const RecordConditions* const*>(sqlite3_user_data(context));
  int result = 1;
  if (c != nullptr) {
    const void* data = sqlite3_value_blob(args[0]);
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(args[0]));
    result = c->may_pass(std::string_view(static_cast<const char*>(data), n));
  }
  sqlite3_result_int(context, result);
}

int tick(void* ticker) {
  static_cast<ProgressTicker*>(ticker)->tick();
  return 0;  // never interrupts
}

void bind_blob(sqlite3_stmt* st, int i, std::string_view bytes) {
  // SQLITE_STATIC makes no copy: the bytes must stay in place until the stepping is over.
  sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

}  // namespace

int RangeQuery::attach(sqlite3* db) {
  db_ = db;
  // SQLite keeps the address of conditions_, so this object must stay where it is while the
  // connection can run the function.
  return sqlite3_create_function(db, kConditionFunction, 1, SQLITE_UTF8,
                                 &conditions_, &may_pass, nullptr, nullptr);
}

void RangeQuery::detach() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
  db_ = nullptr;
}

sqlite3_stmt* RangeQuery::statement(KeyRef key, const KeyBounds& bounds,
                                    bool conditions, int* rc) {
  const std::string c = key == KeyRef::kPrime ? "pk" : "ak";
  // Only the shape of the range goes into the text, the key values being bound. Two keys, two
  // lower bounds, three upper ones (none, <, <=) and conditions or not make 24 statements at most.
  std::string sql = "SELECT data FROM records WHERE " + c +
                    (bounds.low_inclusive ? ">=" : ">") + "?1";
  if (bounds.high)
    sql += " AND " + c + (bounds.high_inclusive ? "<=" : "<") + "?2";
  if (conditions) sql += std::string(" AND ") + kConditionFunction + "(data)";
  sql += " ORDER BY " + c;
  sqlite3_stmt*& st = statements_[sql];
  if (st == nullptr) {
    *rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                             &st, nullptr);
    if (*rc != SQLITE_OK) {
      statements_.erase(sql);
      return nullptr;
    }
  }
  return st;
}

int RangeQuery::visit(
    KeyRef key, const KeyBounds& bounds, const RecordConditions* conditions,
    ProgressTicker* ticker,
    const std::function<bool(std::string_view record)>& take) {
  // Empty conditions count as none, which spares a function call for each row.
  const bool tested = conditions != nullptr && !conditions->empty();
  int rc = SQLITE_OK;
  sqlite3_stmt* st = statement(key, bounds, tested, &rc);
  if (st == nullptr) return rc;
  bind_blob(st, 1, bounds.low);
  if (bounds.high) bind_blob(st, 2, *bounds.high);
  conditions_ = tested ? conditions : nullptr;
  if (ticker != nullptr)
    sqlite3_progress_handler(db_, kStepsPerProgressCall, &tick, ticker);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (ticker != nullptr) ticker->tick();
    // The view points into SQLite's memory and ends with the next step or reset; `take` must copy
    // what it keeps.
    const std::string_view r(
        static_cast<const char*>(sqlite3_column_blob(st, 0)),
        static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    if (take(r)) break;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db_);
  // The handler belongs to the whole connection, so it is removed before the ticker can go away.
  if (ticker != nullptr) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  conditions_ = nullptr;
  // Ends the statement's read and readies it for its next use; rc already holds the result.
  sqlite3_reset(st);
  return rc;
}

}  // namespace blz::isam
