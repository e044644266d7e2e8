#include "platform/isam/sqlite/sqlite_search.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/isam/progress_ticker.h"
#include "platform/isam/record_conditions.h"
#include "platform/isam/sqlite/sqlite_steps.h"

namespace blz::isam {

struct SqliteSearch::Visit {
  const RecordFilter& filter;
  const RecordConditions& conditions;  // empty when the key decides
  ProgressTicker& ticker;
  const std::string* last;  // the range's last key, or null
  bool by_key;              // the argument is the key, else the record
  KeySpec key;              // where the key lies in a record
  bool passed_last = false;
};

namespace {

constexpr const char* kDecidesFunction = "blz_decides";

std::string_view bytes_of(sqlite3_value* value) {
  const void* blob = sqlite3_value_blob(value);
  return std::string_view(blob == nullptr ? "" : static_cast<const char*>(blob),
                          static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// blz_decides(key) or blz_decides(data), as the search under way decides:
// 1 when its filter accepts the row, and also for the first key past the
// range's last one, which ends the statement there (a comparison here costs
// a fraction of SQLite's own for an upper bound). A record's key is taken
// from the record itself (the key column holds the same bytes; reading it
// as a second column costs a tenth of a whole scan). Outside a search (the
// function is the connection's for good) it accepts nothing.
void decides(sqlite3_context* context, int /*argc*/, sqlite3_value** args) {
  using Visit = SqliteSearch::Visit;
  Visit* v = *static_cast<Visit* const*>(sqlite3_user_data(context));
  if (v == nullptr) {
    sqlite3_result_int(context, 0);
    return;
  }
  const std::string_view bytes = bytes_of(args[0]);
  if (v->last != nullptr) {
    const std::string_view key =
        v->by_key ? bytes
                  : bytes.substr(std::min(v->key.offset, bytes.size()),
                                 v->key.length);
    if (key > std::string_view(*v->last)) {
      v->passed_last = true;
      sqlite3_result_int(context, 1);
      return;
    }
  }
  v->ticker.tick();
  const bool accepted =
      v->by_key ? v->filter.accept_key(bytes)
                : v->conditions.may_pass(bytes) && v->filter.accept(bytes);
  sqlite3_result_int(context, accepted ? 1 : 0);
}

}  // namespace

int SqliteSearch::attach(sqlite3* db, const FileDescription& description) {
  db_ = db;
  description_ = description;
  return sqlite3_create_function(db, kDecidesFunction, 1, SQLITE_UTF8,
                                 &visit_, &decides, nullptr, nullptr);
}

void SqliteSearch::detach() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
  db_ = nullptr;
}

sqlite3_stmt* SqliteSearch::statement(KeyRef key, bool inclusive, bool by_key,
                                      int* rc) {
  const std::string c = key == KeyRef::kPrime ? "pk" : "ak";
  const std::string range = std::string(" FROM records WHERE ") + c +
                            (inclusive ? ">=" : ">") + "?1 AND " +
                            kDecidesFunction + "(" + (by_key ? c : "data") +
                            ") ORDER BY " + c;
  // By the key: the keys alone are walked (SQLite takes an index that holds
  // them, the key index or the prime key's, where there is one), and the
  // record of the key decided on is read by it.
  const std::string sql =
      by_key ? "SELECT data FROM records WHERE " + c + "=(SELECT " + c +
                   range + " LIMIT 1)"
             : "SELECT data" + range;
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

int SqliteSearch::run(const ScanRequest& request, const RecordFilter& filter,
                      std::string* record) {
  const KeySpec& ks = request.key == KeyRef::kPrime
                          ? description_.prime_key
                          : *description_.alternate_key;
  // A shorter last key stands for itself followed by bytes 255.
  std::string last;
  if (filter.last_key) {
    last = filter.last_key->substr(0, ks.length);
    last.resize(ks.length, '\xff');
  }
  const bool by_key = static_cast<bool>(filter.accept_key);
  int rc = SQLITE_OK;
  sqlite3_stmt* st = statement(request.key, request.inclusive, by_key, &rc);
  if (st == nullptr) return rc;
  bind_bytes(st, 1, request.from);

  const RecordConditions conditions(
      by_key ? std::vector<std::vector<Contained>>{} : filter.any_of);
  ProgressTicker ticker(filter.progress);
  Visit visit{filter, conditions, ticker, filter.last_key ? &last : nullptr,
              by_key, ks};
  visit_ = &visit;
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW && visit.passed_last) {
    rc = SQLITE_DONE;
  } else if (rc == SQLITE_ROW) {
    record->assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  } else if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db_);
  }
  visit_ = nullptr;
  sqlite3_reset(st);
  return rc;
}

}  // namespace blz::isam
