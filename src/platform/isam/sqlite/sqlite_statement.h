// A statement of the SQLite engine, prepared when it is first used: an open
// prepares only the statements it needs (the program's start reads with a
// few of the twenty), not all of them.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_STATEMENT_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_STATEMENT_H_

#include <sqlite3.h>

#include <string>
#include <utility>

namespace blz::isam {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement() { finalize(); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // The statement's text on `db`, prepared at the first use.
  void set(sqlite3* db, std::string sql) {
    finalize();
    db_ = db;
    sql_ = std::move(sql);
  }
  // The prepared statement; null when it failed to prepare (SQLite then
  // answers SQLITE_MISUSE to its steps, and the connection holds the
  // reason) or when none was set.
  operator sqlite3_stmt*() {
    if (st_ == nullptr && db_ != nullptr)
      sqlite3_prepare_v3(db_, sql_.c_str(), static_cast<int>(sql_.size()),
                         SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
    return st_;
  }
  // Before the connection is closed.
  void finalize() {
    sqlite3_finalize(st_);
    st_ = nullptr;
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string sql_;
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_STATEMENT_H_
