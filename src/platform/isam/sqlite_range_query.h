// The records of one key range of an SQLite indexed file, in key order, as
// one statement: `SELECT data FROM records WHERE <key> > ? AND <key> < ?
// [AND blz_may_pass(data)] ORDER BY <key>`, with the bounds each search
// needs. blz_may_pass is the search's cheap condition (record_conditions.h)
// as an application-defined function, so that SQLite passes over the
// records that cannot pass without handing them out.
//
// One RangeQuery per connection; the statements are prepared when first
// needed and kept until detach().
#ifndef BLZ_PLATFORM_ISAM_SQLITE_RANGE_QUERY_H_
#define BLZ_PLATFORM_ISAM_SQLITE_RANGE_QUERY_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/isam/indexed_file.h"

struct sqlite3;
struct sqlite3_stmt;

namespace blz::isam {

class ProgressTicker;
class RecordConditions;

// A key range: from `low` (itself included or not) up to `high` (included
// or not), or to the end without one.
struct KeyBounds {
  std::string low;
  bool low_inclusive = true;
  std::optional<std::string> high;
  bool high_inclusive = true;
};

class RangeQuery {
 public:
  RangeQuery() = default;
  ~RangeQuery() { detach(); }
  RangeQuery(const RangeQuery&) = delete;
  RangeQuery& operator=(const RangeQuery&) = delete;

  // Registers the condition function on `db`; an SQLite result.
  int attach(sqlite3* db);
  // Finalizes the statements (before the connection is closed).
  void detach();

  // Calls `take` with each record of `bounds` in the order of `key` that
  // may pass `conditions` (every record when null) until it answers true:
  // then SQLITE_ROW; SQLITE_DONE at the end of the range; otherwise an
  // SQLite error code (SQLITE_INTERRUPT after sqlite3_interrupt). With a
  // ticker, it ticks for every record handed out and while SQLite steps
  // over the others. Runs in whatever transaction the connection has open.
  int visit(KeyRef key, const KeyBounds& bounds,
            const RecordConditions* conditions, ProgressTicker* ticker,
            const std::function<bool(std::string_view record)>& take);

 private:
  sqlite3_stmt* statement(KeyRef key, const KeyBounds& bounds, bool conditions,
                          int* rc);

  sqlite3* db_ = nullptr;
  // What blz_may_pass tests during visit(), else nothing.
  const RecordConditions* conditions_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;  // by their SQL
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_RANGE_QUERY_H_
