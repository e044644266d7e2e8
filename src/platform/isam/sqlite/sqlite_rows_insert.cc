/*
 * Makes a list of changes inside an open transaction, joining neighbouring inserts into multi-row
 * statements and sending the rest through the engine's callbacks one at a time. change_each cuts
 * the list into runs; insert_rows binds and runs one block, and falls back to one_change for each
 * row if the block fails but the transaction stands. Both paths append to the same two result
 * vectors in input order, and share lost_, which stops further database work once the transaction
 * is gone.
 */
#include "platform/isam/sqlite/sqlite_rows_insert.h"

#include "platform/isam/sqlite/sqlite_steps.h"

namespace blz::isam {

void SqliteRowsInsert::finalize() {
  // Slots never prepared hold nullptr, which sqlite3_finalize accepts as a no-op.
  for (sqlite3_stmt*& st : statements_) {
    sqlite3_finalize(st);
    st = nullptr;
  }
  statements_.clear();
  db_ = nullptr;
}

sqlite3_stmt* SqliteRowsInsert::statement(sqlite3* db, std::size_t rows) {
  // Prepared statements belong to one connection, so a new one empties the cache first; finalize
  // also clears db_, hence the assignment after it.
  if (db != db_) {
    finalize();
    db_ = db;
  }
  // Ends at the base-2 logarithm of rows: 2 gives slot 1, 128 gives slot 7.
  std::size_t slot = 0;
  while ((std::size_t{2} << slot) <= rows) ++slot;
  if (statements_.size() <= slot) statements_.resize(slot + 1, nullptr);
  sqlite3_stmt*& st = statements_[slot];
  if (st == nullptr) {
    // The program's own table name, never input.
    std::string sql = "INSERT INTO " + table_ +
                      (alternate_ ? "(pk, ak, data) VALUES" : "(pk, data) VALUES");
    for (std::size_t i = 0; i < rows; ++i) {
      sql += i == 0 ? "(?,?" : ",(?,?";
      sql += alternate_ ? ",?)" : ")";
    }
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
      // The slot stays null after a failed prepare, so the next call with this row count tries
      // again.
      sqlite3_finalize(st);
      st = nullptr;
    }
  }
  return st;
}

void SqliteRowsInsert::insert_rows(sqlite3* db,
                                   const std::vector<EngineChange>& changes,
                                   std::size_t first, std::size_t rows,
                                   const Engine& engine,
                                   std::vector<Outcome>* outcomes,
                                   std::vector<bool>* changed) {
  sqlite3_stmt* st = statement(db, rows);
  int rc = SQLITE_ERROR;
  if (st != nullptr) {
    const int columns = alternate_ ? 3 : 2;
    for (std::size_t i = 0; i < rows; ++i) {
      const EngineChange& c = changes[first + i];
      // Parameters count from 1: with three columns, row 2 has at = 6 and binds 7, 8 and 9.
      const int at = static_cast<int>(i) * columns;
      bind_bytes(st, at + 1, c.prime);
      if (alternate_) bind_bytes(st, at + 2, c.alternate);
      bind_bytes(st, at + columns, c.record);
    }
    bool did = false;
    rc = engine.run(st, &did);
  }
  if (rc == SQLITE_DONE) {
    for (std::size_t i = 0; i < rows; ++i) {
      outcomes->push_back(Outcome::kOk);
      changed->push_back(true);
    }
    return;
  }
  // Autocommit is back on only when the transaction has ended. If it still stands, or no statement
  // could be prepared, the rows are retried singly: with one duplicate among four, the other three
  // can still go in.
  if (st != nullptr && sqlite3_get_autocommit(db) != 0) {
    // The group is lost: nothing after this can be made in it.
    lost_ = true;
    outcomes->push_back(engine.failed(rc));
    changed->push_back(false);
    for (std::size_t i = 1; i < rows; ++i) answer_failed(outcomes, changed);
    return;
  }
  // Undone as a whole: each row again, answering for itself.
  for (std::size_t i = 0; i < rows; ++i)
    one_change(db, changes[first + i], engine, outcomes, changed);
}

void SqliteRowsInsert::one_change(sqlite3* db, const EngineChange& change,
                                  const Engine& engine,
                                  std::vector<Outcome>* outcomes,
                                  std::vector<bool>* changed) {
  if (lost_) {
    answer_failed(outcomes, changed);
    return;
  }
  bool did = false;
  outcomes->push_back(engine.one(change, &did));
  changed->push_back(did);
  // A failure that leaves the transaction open, such as a duplicate key, does not set this.
  lost_ = outcomes->back() != Outcome::kOk && sqlite3_get_autocommit(db);
}

void SqliteRowsInsert::answer_failed(std::vector<Outcome>* outcomes,
                                     std::vector<bool>* changed) {
  outcomes->push_back(Outcome::kFailed);
  changed->push_back(false);
}

void SqliteRowsInsert::change_each(sqlite3* db,
                                   const std::vector<EngineChange>& changes,
                                   const Engine& engine,
                                   std::vector<Outcome>* outcomes,
                                   std::vector<bool>* changed) {
  outcomes->clear();
  changed->clear();
  outcomes->reserve(changes.size());
  changed->reserve(changes.size());
  lost_ = false;
  std::size_t i = 0;
  while (i < changes.size()) {
    std::size_t run = 0;
    while (!lost_ && i + run < changes.size() && run < kRowsAtOnce &&
           changes[i + run].kind == EngineChange::Kind::kInsert) {
      ++run;
    }
    // Covers a lone insert, any other kind of change, and everything after a loss, where run stays
    // 0.
    if (run < 2) {
      // Once the group is lost, the later changes answer kFailed, without
      // their words taking the place of the failure's.
      one_change(db, changes[i], engine, outcomes, changed);
      ++i;
      continue;
    }
    // The largest power of two within the run, so few distinct statements are cached: 100 inserts
    // go as 64, 32 and 4.
    std::size_t rows = 1;
    while (rows * 2 <= run) rows *= 2;
    insert_rows(db, changes, i, rows, engine, outcomes, changed);
    i += rows;
  }
}

}  // namespace blz::isam
