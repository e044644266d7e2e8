#include "platform/isam/sqlite/sqlite_schema.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace blz::isam {
namespace {

constexpr const char* kFormat = "blz-isam";
constexpr int kVersion = 1;
// The version of a file that has parts: an older program, which knows
// nothing of them, takes it for no file of its own and leaves it alone.
constexpr int kVersionWithParts = 2;

std::string blob_check(const char* column, std::size_t length) {
  return std::string("CHECK(typeof(") + column + ")='blob' AND length(" +
         column + ")=" + std::to_string(length) + ")";
}

}  // namespace

namespace {

// The description's values, as the columns of blz_isam_meta and
// blz_isam_parts list them after their first.
std::string description_values(const FileDescription& d) {
  std::string s = "'" + std::string(kFormat) + "'," + std::to_string(kVersion) +
                  "," + std::to_string(d.min_record_length) + "," +
                  std::to_string(d.max_record_length) + "," +
                  std::to_string(d.prime_key.offset) + "," +
                  std::to_string(d.prime_key.length) + ",";
  if (d.alternate_key) {
    s += std::to_string(d.alternate_key->offset) + "," +
         std::to_string(d.alternate_key->length);
  } else {
    s += "NULL,NULL";
  }
  return s;
}

constexpr const char* kDescriptionColumns =
    "format TEXT NOT NULL, version INTEGER NOT NULL, min_length INTEGER NOT "
    "NULL, max_length INTEGER NOT NULL, prime_offset INTEGER NOT NULL, "
    "prime_length INTEGER NOT NULL, alternate_offset INTEGER, "
    "alternate_length INTEGER";

// Compares the row `st` has stepped to (format, version, min_length, ...,
// alternate_length) with `d`.
bool row_describes(sqlite3_stmt* st, const FileDescription& d) {
  auto col = [&](int i) { return sqlite3_column_int64(st, i); };
  auto eq = [&](int i, std::size_t v) {
    return sqlite3_column_type(st, i) == SQLITE_INTEGER &&
           col(i) == static_cast<std::int64_t>(v);
  };
  const char* format = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  bool same = format != nullptr && std::string(format) == kFormat &&
              (col(1) == kVersion || col(1) == kVersionWithParts) &&
              eq(2, d.min_record_length) &&
              eq(3, d.max_record_length) && eq(4, d.prime_key.offset) &&
              eq(5, d.prime_key.length);
  if (d.alternate_key) {
    same = same && eq(6, d.alternate_key->offset) &&
           eq(7, d.alternate_key->length);
  } else {
    same = same && sqlite3_column_type(st, 6) == SQLITE_NULL;
  }
  return same;
}

}  // namespace

std::string create_schema_sql(const FileDescription& d) {
  std::string s = "CREATE TABLE blz_isam_meta(" +
                  std::string(kDescriptionColumns) + ");";
  s += "INSERT INTO blz_isam_meta VALUES(" + description_values(d) + ");";
  s += create_records_sql("records", d) + ";";
  return s;
}

std::string create_records_sql(const std::string& table,
                               const FileDescription& d, bool if_missing) {
  // With an alternate key the table is kept in its order (its PRIMARY KEY)
  // and the prime key is the unique index: reading in alternate-key order,
  // a page of records then lies on one or two table pages instead of ten.
  const std::string prime_column =
      "pk BLOB NOT NULL " +
      std::string(d.alternate_key ? "UNIQUE " : "PRIMARY KEY ") +
      blob_check("pk", d.prime_key.length) + ",";
  std::string s = std::string("CREATE TABLE ") +
                  (if_missing ? "IF NOT EXISTS " : "") + table + "(";
  if (d.alternate_key) {
    s += "ak BLOB NOT NULL PRIMARY KEY " +
         blob_check("ak", d.alternate_key->length) + "," + prime_column;
  } else {
    s += prime_column;
  }
  s +=
      "data BLOB NOT NULL CHECK(typeof(data)='blob' AND length(data) BETWEEN " +
      std::to_string(d.min_record_length) + " AND " +
      std::to_string(d.max_record_length) + ")) WITHOUT ROWID";
  return s;
}

std::string create_key_index_sql() {
  return std::string("CREATE INDEX IF NOT EXISTS ") + kKeyIndex +
         " ON records(ak)";
}

std::string part_table(const std::string& name) { return "part_" + name; }

std::string create_part_sql(const std::string& name, const FileDescription& d) {
  // The name is the program's own (letters, digits and '_'), never input.
  return "CREATE TABLE IF NOT EXISTS blz_isam_parts(name TEXT NOT NULL "
         "PRIMARY KEY, " +
         std::string(kDescriptionColumns) + ");" +
         "INSERT OR IGNORE INTO blz_isam_parts VALUES('" + name + "'," +
         description_values(d) + ");" +
         "UPDATE blz_isam_meta SET version = " +
         std::to_string(kVersionWithParts) + ";" +
         create_records_sql(part_table(name), d, true) + ";";
}

SchemaCheck check_part_schema(sqlite3* db, const std::string& name,
                              const FileDescription& d, int* rc) {
  *rc = SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  int r = sqlite3_prepare_v2(
      db,
      "SELECT format, version, min_length, max_length, prime_offset, "
      "prime_length, alternate_offset, alternate_length, "
      "(SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = "
      "'part_' || ?1) FROM blz_isam_parts WHERE name = ?1",
      -1, &st, nullptr);
  if (r != SQLITE_OK) {
    sqlite3_finalize(st);
    return SchemaCheck::kNoSchema;  // no parts at all
  }
  sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  r = sqlite3_step(st);
  SchemaCheck result = SchemaCheck::kNoSchema;
  if (r == SQLITE_ROW) {
    result = row_describes(st, d) && sqlite3_column_int64(st, 8) == 1
                 ? SchemaCheck::kMatches
                 : SchemaCheck::kDiffers;
  } else if (r != SQLITE_DONE) {
    *rc = sqlite3_extended_errcode(db);
  }
  sqlite3_finalize(st);
  return result;
}

namespace {

// The stored description, read at once: the common open, of a file of this
// service, asks nothing else. The check's answer (`*rc` as for
// check_schema); nullopt when there is no description table in this
// connection's copy of the schema, which the careful way below looks into.
std::optional<SchemaCheck> described_as(sqlite3* db, const FileDescription& d,
                                        int* rc) {
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT format, version, min_length, max_length, prime_offset, "
      "prime_length, alternate_offset, alternate_length FROM blz_isam_meta";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    const int failure = sqlite3_extended_errcode(db);
    if (failure == SQLITE_ERROR) return std::nullopt;  // no such table
    *rc = failure;  // the schema could not be read: asked once, not twice
    return SchemaCheck::kNoSchema;
  }
  SchemaCheck result = SchemaCheck::kDiffers;  // also: no description row
  const int r = sqlite3_step(st);
  if (r == SQLITE_ROW) {
    if (row_describes(st, d)) result = SchemaCheck::kMatches;
  } else if (r != SQLITE_DONE) {
    *rc = sqlite3_extended_errcode(db);
    result = SchemaCheck::kNoSchema;
  }
  sqlite3_finalize(st);
  return result;
}

}  // namespace

SchemaCheck check_schema(sqlite3* db, const FileDescription& d, int* rc) {
  *rc = SQLITE_OK;
  if (const std::optional<SchemaCheck> found = described_as(db, d, rc))
    return *found;
  // No description table in this connection's copy of the schema. Counting
  // the tables also brings the copy up to date: a schema that another
  // process committed since the copy was read is then found by the query
  // that follows, instead of looking like another program's database.
  sqlite3_stmt* count = nullptr;
  int r = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1,
                             &count, nullptr);
  if (r == SQLITE_OK) r = sqlite3_step(count);
  if (r != SQLITE_ROW) {
    *rc = sqlite3_extended_errcode(db);  // also: no database at all
    sqlite3_finalize(count);
    return SchemaCheck::kNoSchema;
  }
  const bool empty = sqlite3_column_int64(count, 0) == 0;
  sqlite3_finalize(count);
  if (empty) return SchemaCheck::kEmptyDatabase;
  // Tables, but no description among them: not ours.
  return described_as(db, d, rc).value_or(SchemaCheck::kNoSchema);
}

}  // namespace blz::isam
