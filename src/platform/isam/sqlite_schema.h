// The SQL side of an indexed file: its tables, its description row and the
// statements that the file operations run.
//
//   blz_isam_meta  one row: format name, version and the file description
//   records        pk BLOB, [ak BLOB,] data BLOB, WITHOUT ROWID, kept in the
//                  order of the alternate key when there is one (ak PRIMARY
//                  KEY, pk UNIQUE), else of the prime key; CHECK constraints
//                  pin the keys to BLOBs of their fixed length and the
//                  records to the allowed lengths
//
// BLOBs compare with memcmp and then by length, which is the byte order that
// the keys need.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SCHEMA_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SCHEMA_H_

#include <string>

#include "platform/isam/indexed_file.h"

struct sqlite3;

namespace blz::isam {

// The statements that create the tables for `d` (one script).
std::string create_schema_sql(const FileDescription& d);

enum class SchemaCheck { kMatches, kDiffers, kNoSchema, kEmptyDatabase };

// Compares the stored description with `d`. kNoSchema: the database holds
// tables but not ours; kEmptyDatabase: no tables at all. `*rc` receives the
// SQLite result when reading failed (then the result is kNoSchema).
SchemaCheck check_schema(sqlite3* db, const FileDescription& d, int* rc);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SCHEMA_H_
