// Many inserts into one table of an SQLite file in few statements, for
// Engine::change_each inside a change group (a load of thousands of
// records): one INSERT of up to kRowsAtOnce rows instead of one per row
// costs about a fifth less per row (the statement is started, its cursors
// opened and closed, once for all of them).
//
// Each change still answers as alone: a statement that fails while the
// group stands (a duplicate key, a record of a wrong length) is undone by
// SQLite as a whole, and its rows are made again one by one.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_ROWS_INSERT_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_ROWS_INSERT_H_

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/isam/engine.h"

namespace blz::isam {

class SqliteRowsInsert {
 public:
  // 384 parameters at most, below the 999 of SQLite's strictest builds.
  static constexpr std::size_t kRowsAtOnce = 128;

  // What the engine does for its rows: `run` steps a bound change
  // statement in the open group (SQLITE_DONE or the SQLite error), `one`
  // makes one change as alone, `failed` turns an SQLite error into the
  // outcome (keeping its words and cause).
  struct Engine {
    std::function<int(sqlite3_stmt*, bool*)> run;
    std::function<Outcome(const EngineChange&, bool*)> one;
    std::function<Outcome(int)> failed;
  };

  // Rows of `table` (pk, [ak,] data; `alternate`: with ak).
  SqliteRowsInsert(std::string table, bool alternate)
      : table_(std::move(table)), alternate_(alternate) {}
  ~SqliteRowsInsert() { finalize(); }
  SqliteRowsInsert(const SqliteRowsInsert&) = delete;
  SqliteRowsInsert& operator=(const SqliteRowsInsert&) = delete;

  // Its statements go, before their connection is closed.
  void finalize();

  // Makes `changes` in order on `db`, inside its open change group: one
  // outcome each in `*outcomes`, in `*changed` whether it changed a row.
  // Runs of inserts go as statements of many rows, everything else through
  // engine.one. A statement that takes the group with it (a full disk)
  // answers its failure for its first row and kFailed for the others; so
  // does every later change (after a single change that lost it too),
  // without its words taking the place of the failure's.
  void change_each(sqlite3* db, const std::vector<EngineChange>& changes,
                   const Engine& engine, std::vector<Outcome>* outcomes,
                   std::vector<bool>* changed);

 private:
  // The statement of `rows` rows (a power of two up to kRowsAtOnce),
  // prepared at its first use; nullptr when it cannot be prepared.
  sqlite3_stmt* statement(sqlite3* db, std::size_t rows);
  // Rows [first, first + rows) of `changes` in one statement.
  void insert_rows(sqlite3* db, const std::vector<EngineChange>& changes,
                   std::size_t first, std::size_t rows, const Engine& engine,
                   std::vector<Outcome>* outcomes, std::vector<bool>* changed);
  // One change as alone through engine.one, or kFailed once the group is
  // lost; notes whether it lost the group.
  void one_change(sqlite3* db, const EngineChange& change,
                  const Engine& engine, std::vector<Outcome>* outcomes,
                  std::vector<bool>* changed);
  static void answer_failed(std::vector<Outcome>* outcomes,
                            std::vector<bool>* changed);

  std::string table_;
  bool alternate_;
  sqlite3* db_ = nullptr;  // the statements' connection
  std::vector<sqlite3_stmt*> statements_;  // [log2 of the rows]
  bool lost_ = false;  // a statement took the group with it
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_ROWS_INSERT_H_
