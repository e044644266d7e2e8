// IndexedFile::find_next run by SQLite: one statement over the key range,
// in key order, instead of a scan per few records through the read-ahead
// (sqlite_range_query.h); on a large file, when the search has a cheap
// condition to test, the range is read side by side by a few worker threads
// (sqlite_split_search.h).
//
// The filter sees the records on the calling thread, in key order, and its
// progress calls come from there too. Outside a change group the search's
// own reading is one read transaction; inside one it runs in the group's
// transaction and sees the group's changes (and reads alone, since the
// group's changes are not for other connections to see).
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SEARCH_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SEARCH_H_

#include <string>

#include "platform/isam/engine.h"
#include "platform/isam/sqlite_range_query.h"
#include "platform/isam/sqlite_split_search.h"

struct sqlite3;
struct sqlite3_stmt;

namespace blz::isam {

class SqliteSearch {
 public:
  SqliteSearch() = default;
  ~SqliteSearch() { detach(); }
  SqliteSearch(const SqliteSearch&) = delete;
  SqliteSearch& operator=(const SqliteSearch&) = delete;

  // Makes the search ready on `db`, the engine's open connection, which
  // `opening` opens once more for reading; an SQLite result.
  int attach(sqlite3* db, const FileDescription& description,
             ReaderOpening opening);
  // Finalizes the statements (before `db` is closed).
  void detach();

  // The search from `request` (forward; `from` and `inclusive` as for a
  // scan, its limit unused): SQLITE_ROW with the accepted record in
  // `*record`, SQLITE_DONE when there is none, or an SQLite error code.
  int run(const ScanRequest& request, const RecordFilter& filter,
          std::string* record);

 private:
  // The divider keys inside `whole` when the search is worth splitting.
  std::vector<std::string> split_points(const ScanRequest& request,
                                        const KeyBounds& whole);

  sqlite3* db_ = nullptr;
  FileDescription description_{};
  ReaderOpening opening_;
  RangeQuery query_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* page_count_ = nullptr;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SEARCH_H_
