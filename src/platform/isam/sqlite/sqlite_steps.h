// The statement steps that the SQLite engine and its parts share: keys and
// records bound as blobs, one blob read by key, a scan's rows collected.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_STEPS_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_STEPS_H_

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/isam/engine.h"

namespace blz::isam {

// Binds `bytes` to parameter `i` of `st` without copying them: they must
// stay until the statement is reset.
void bind_bytes(sqlite3_stmt* st, int i, std::string_view bytes);

// Steps `st` with `value` bound to its first parameter and leaves column 0
// of the row found in `blob`; resets `st`. SQLITE_ROW (found), SQLITE_DONE
// (no such row) or the extended error code of `db`.
int step_blob(sqlite3* db, sqlite3_stmt* st, std::string_view value,
              std::string* blob);

// Steps the bound scan `st` to its end, each row's column 0 appended to
// `out`; resets `st`. SQLITE_DONE, or the extended error code of `db`.
int step_rows(sqlite3* db, sqlite3_stmt* st, ScannedRecords* out);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_STEPS_H_
