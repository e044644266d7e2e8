/*
 * Runs a prepared statement for its caller: bytes are bound in place, the steps copy column 0 out,
 * and the reset comes last.
 */
#include "platform/isam/sqlite/sqlite_steps.h"

namespace blz::isam {

void bind_bytes(sqlite3_stmt* st, int i, std::string_view bytes) {
  sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

int step_blob(sqlite3* db, sqlite3_stmt* st, std::string_view value,
              std::string* blob) {
  bind_bytes(st, 1, value);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    blob->assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                 static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  } else if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db);
  }
  // Only after the copy and the error code are taken: a reset invalidates the column's pointer and
  // can change the connection's error.
  sqlite3_reset(st);
  return rc;
}

int step_rows(sqlite3* db, sqlite3_stmt* st, ScannedRecords* out) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out->append(sqlite3_column_blob(st, 0),
                static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  // Rows appended before a failure stay in `out`.
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
  sqlite3_reset(st);
  return rc;
}

}  // namespace blz::isam
