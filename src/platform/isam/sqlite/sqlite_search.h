// IndexedFile::find_next run by SQLite: the search's key range as one
// statement,
//
//   SELECT data FROM records WHERE <key> >= ?1
//     AND blz_decides(data) ORDER BY <key>
//
// or, when the filter decides by the key,
//
//   SELECT data FROM records WHERE <key> = (SELECT <key> FROM records
//     WHERE <key> >= ?1 AND blz_decides(<key>) ORDER BY <key> LIMIT 1)
//
// in which the application-defined function blz_decides hands each row of
// the range, in key order, to the filter and answers its decision; it also
// answers yes for the first key past the range's last key (of a record, the
// key as the record holds it). SQLite answers
// the inner query of the second form from an index that holds the keys
// alone where the file has one (for the alternate key the key index,
// Engine::make_key_index; for the prime key its unique index), a fifth of
// the bytes of the records, and reads the record of the key found alone;
// without one it walks the records as the first form does. The statement
// therefore stops at the first row the filter accepts, or at the end of the
// range, and gives out that one record alone. A filter that decides by the key
// (accept_key) is given every key of the range and nothing else is read of the
// rows it declines; its cheap condition is not used, since asking the filter
// costs no more than testing it. A filter that decides on whole records is
// asked about those that pass the cheap condition (any_of). The progress calls
// are made from inside the function, by time (ProgressTicker).
//
// Everything runs on the calling thread, within the one statement: its own
// read transaction outside a change group, the group's inside one.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_SEARCH_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_SEARCH_H_

#include <map>
#include <string>

#include "platform/isam/engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace blz::isam {

class SqliteSearch {
 public:
  SqliteSearch() = default;
  ~SqliteSearch() { detach(); }
  SqliteSearch(const SqliteSearch&) = delete;
  SqliteSearch& operator=(const SqliteSearch&) = delete;

  // Registers the function on `db`, the engine's open connection; an
  // SQLite result.
  int attach(sqlite3* db, const FileDescription& description);
  // Finalizes the statements (before `db` is closed).
  void detach();

  // The search from `request` (forward; `from` and `inclusive` as for a
  // scan, its limit unused): SQLITE_ROW with the accepted record in
  // `*record`, SQLITE_DONE when there is none, or an SQLite error code.
  int run(const ScanRequest& request, const RecordFilter& filter,
          std::string* record);

  // What blz_decides works with while run() steps its statement.
  struct Visit;

 private:
  sqlite3_stmt* statement(KeyRef key, bool inclusive, bool by_key, int* rc);

  sqlite3* db_ = nullptr;
  FileDescription description_{};
  const Visit* visit_ = nullptr;                     // during run(), else null
  std::map<std::string, sqlite3_stmt*> statements_;  // by their SQL
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_SEARCH_H_
