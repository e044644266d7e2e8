#include "platform/isam/sqlite/sqlite_load.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace blz::isam {
namespace {

// The first column of the first row of `sql` as text ("" when none).
std::string first_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* q = nullptr;
  std::string text;
  if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK &&
      sqlite3_step(q) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(q, 0);
    if (t != nullptr) text = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(q);
  return text;
}

}  // namespace

bool in_wal_mode(sqlite3* db) {
  return first_text(db, "PRAGMA journal_mode") == "wal";
}

int checkpoint_pages(sqlite3* db) {
  const std::string pages = first_text(db, "PRAGMA wal_autocheckpoint");
  return pages.empty() ? -1 : std::stoi(pages);
}

int set_checkpoint_pages(sqlite3* db, int pages) {
  // sqlite3_wal_autocheckpoint is what the pragma calls.
  return sqlite3_wal_autocheckpoint(db, pages);
}

int set_load_group(sqlite3* db, bool on) {
  return sqlite3_exec(db,
                      on ? "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY"
                         : "PRAGMA synchronous=FULL; PRAGMA temp_store=DEFAULT",
                      nullptr, nullptr, nullptr);
}

void copy_log_back(sqlite3* db) {
  sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                            nullptr);
}

int sync_write_ahead_log(sqlite3* db, int* os_error) {
  *os_error = 0;
  // In WAL mode the connection's journal file is its write-ahead log,
  // open from its first read to its close.
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) !=
          SQLITE_OK ||
      log == nullptr || log->pMethods == nullptr) {
    return SQLITE_OK;
  }
  errno = 0;
  const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) *os_error = errno;
  return rc;
}

}  // namespace blz::isam
