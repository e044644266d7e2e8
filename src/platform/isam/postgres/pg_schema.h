// The tables of indexed files in a PostgreSQL database.
//
//   blz_isam_files       one row per indexed file: its name (the last part
//                        of its path; a part's "<file>#<part>"), its
//                        number, format name and version (the version mark
//                        of this layout: 1, or 2 for a file that has parts,
//                        which an older program refuses as no file of its
//                        own), its description, and its data version, which
//                        every change raises in its own transaction
//   blz_isam_records_<n> the records of file number n: pk bytea,
//                        [ak bytea,] data bytea; both keys unique; CHECK
//                        constraints pin the keys to their fixed lengths and
//                        the records to the allowed ones
//
// The tables are made on first use, in the first schema of the session's
// search path (so a connection string's options=-csearch_path=office2 gives
// an office a directory of its own in a shared database). bytea compares
// with memcmp and then by length, the order the keys need.
//
// Which file a statement works on is a table name made from the file's
// number here; every value (names, keys, records, lengths) travels as a
// bound parameter. Only the CREATE TABLE statements carry the description's
// numbers in their text, as DDL takes no parameters; they are this
// program's own numbers, never outside input.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_PG_SCHEMA_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_PG_SCHEMA_H_

#include <cstdint>
#include <string>

#include "platform/isam/indexed_file.h"
#include "platform/isam/postgres/pg_connection.h"

namespace blz::isam {

// Advisory-lock classes (the first key of the two-integer form): the open
// lock of file n is (kOpenLockClass, n); the creation of tables takes
// (kSchemaLockClass, 0) for its transaction. Record locks use the one-bigint
// form, a space of its own.
inline constexpr std::int32_t kOpenLockClass = 0x424c5a4f;    // "BLZO"
inline constexpr std::int32_t kSchemaLockClass = 0x424c5a53;  // "BLZS"

// Marks file $1 (its id) as one that has parts.
const char* mark_parts_sql();

// The name of the records table of file number `id`.
std::string records_table(std::int64_t id);

// Makes the catalog table when it is missing.
const char* create_catalog_sql();
// Adds the row of a file named $1 with `d`'s description (parameters
// appended to `params`, from $1 on), unless there is one; returns its id.
std::string insert_file_sql();
void insert_file_params(const std::string& name, const FileDescription& d,
                        PgParams* params);
// Gives the row of file $1 (its id) `d`'s description again, and raises its
// data version.
std::string describe_file_sql();
void describe_file_params(std::int64_t id, const FileDescription& d,
                          PgParams* params);
// The records table of file `id` with `d`'s description.
std::string create_records_sql(std::int64_t id, const FileDescription& d);

// Fails (42703, 42883 and the like) unless the records table of file `id`
// has the columns this program's statements use, as they use them: pk and
// data (and ak, `alternate`) comparable with bytea.
std::string fits_sql(std::int64_t id, bool alternate);

// Looks up the file named `name`, compares its description with `d` and
// takes its open lock (`exclusive` or shared); see LookedUp.
const char* look_up_sql();
void look_up_params(const std::string& name, const FileDescription& d,
                    bool exclusive, PgParams* params);

// One file as look_up_sql() found it.
struct LookedUp {
  std::int64_t id = -1;
  bool matches = false;    // format, version and description are `d`'s
  bool has_table = false;  // its records table is there
  bool locked = false;     // the open lock was taken
  bool may_read = false;
  bool may_write = false;  // insert, update, delete; and raise the version
  bool read_only = false;  // the session cannot write (a standby server)
};
// No row: no such file.
LookedUp read_looked_up(const PGresult* r);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_PG_SCHEMA_H_
