// The SQL side of an indexed file: its tables, its description row and the
// statements that the file operations run.
//
//   blz_isam_meta  one row: format name, version (1; 2 once the file has
//                  parts, which an older program refuses as no file of
//                  its own) and the file description
//   records        pk BLOB, [ak BLOB,] data BLOB, WITHOUT ROWID, kept in the
//                  order of the alternate key when there is one (ak PRIMARY
//                  KEY, pk UNIQUE), else of the prime key; CHECK constraints
//                  pin the keys to BLOBs of their fixed length and the
//                  records to the allowed lengths
//   records_by_key the key index (Engine::make_key_index), when it has one:
//                  an index of ak alone, whose entries, in a table kept in
//                  ak's order, are the keys without the records; SQLite
//                  keeps it with every change of `records`
//   blz_isam_parts the file's parts (IndexedFile's parts), when it has any:
//                  one row each, its name, format, version and description
//   part_<name>    the records of a part, as `records` holds the file's
//
// BLOBs compare with memcmp and then by length, which is the byte order that
// the keys need.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_SCHEMA_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_SCHEMA_H_

#include <string>

#include "platform/isam/indexed_file.h"

struct sqlite3;

namespace blz::isam {

// The statements that create the tables for `d` (one script).
std::string create_schema_sql(const FileDescription& d);

enum class SchemaCheck { kMatches, kDiffers, kNoSchema, kEmptyDatabase };

// Compares the stored description with `d`. kNoSchema: the database holds
// tables but not ours; kEmptyDatabase: no tables at all. `*rc` receives the
// SQLite result when reading failed (then the result is kNoSchema). The
// check reads the file, so that the connection's copy of the schema is as
// the file holds it now.
SchemaCheck check_schema(sqlite3* db, const FileDescription& d, int* rc);

// The records table `table` for `d` (one statement; `if_missing`: CREATE
// TABLE IF NOT EXISTS).
std::string create_records_sql(const std::string& table,
                               const FileDescription& d,
                               bool if_missing = false);

// The key index: its name, and the statement that makes it unless it is
// there (for a description with an alternate key).
inline constexpr const char* kKeyIndex = "records_by_key";
std::string create_key_index_sql();

// The records table of the part `name`.
std::string part_table(const std::string& name);
// The statements that make the part `name` with `d`'s description, unless
// another program made it first (one script, to be run inside a write
// transaction).
std::string create_part_sql(const std::string& name, const FileDescription& d);
// Compares the stored description of the part `name` with `d`. kNoSchema:
// there is no such part. `*rc` as for check_schema.
SchemaCheck check_part_schema(sqlite3* db, const std::string& name,
                              const FileDescription& d, int* rc);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_SCHEMA_H_
