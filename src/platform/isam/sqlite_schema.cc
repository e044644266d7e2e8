#include "platform/isam/sqlite_schema.h"

#include <sqlite3.h>

#include <cstdint>

namespace blz::isam {
namespace {

constexpr const char* kFormat = "blz-isam";
constexpr int kVersion = 1;

std::string blob_check(const char* column, std::size_t length) {
  return std::string("CHECK(typeof(") + column + ")='blob' AND length(" +
         column + ")=" + std::to_string(length) + ")";
}

}  // namespace

std::string create_schema_sql(const FileDescription& d) {
  std::string s =
      "CREATE TABLE blz_isam_meta(format TEXT NOT NULL, version INTEGER NOT "
      "NULL, min_length INTEGER NOT NULL, max_length INTEGER NOT NULL, "
      "prime_offset INTEGER NOT NULL, prime_length INTEGER NOT NULL, "
      "alternate_offset INTEGER, alternate_length INTEGER);";
  s += "INSERT INTO blz_isam_meta VALUES('" + std::string(kFormat) + "'," +
       std::to_string(kVersion) + "," + std::to_string(d.min_record_length) +
       "," + std::to_string(d.max_record_length) + "," +
       std::to_string(d.prime_key.offset) + "," +
       std::to_string(d.prime_key.length) + ",";
  if (d.alternate_key) {
    s += std::to_string(d.alternate_key->offset) + "," +
         std::to_string(d.alternate_key->length) + ");";
  } else {
    s += "NULL,NULL);";
  }
  // With an alternate key the table is kept in its order (its PRIMARY KEY)
  // and the prime key is the unique index: reading in alternate-key order,
  // a page of records then lies on one or two table pages instead of ten.
  const std::string prime_column =
      "pk BLOB NOT NULL " +
      std::string(d.alternate_key ? "UNIQUE " : "PRIMARY KEY ") +
      blob_check("pk", d.prime_key.length) + ",";
  s += "CREATE TABLE records(";
  if (d.alternate_key) {
    s += "ak BLOB NOT NULL PRIMARY KEY " +
         blob_check("ak", d.alternate_key->length) + "," + prime_column;
  } else {
    s += prime_column;
  }
  s +=
      "data BLOB NOT NULL CHECK(typeof(data)='blob' AND length(data) BETWEEN " +
      std::to_string(d.min_record_length) + " AND " +
      std::to_string(d.max_record_length) + ")) WITHOUT ROWID;";
  return s;
}

SchemaCheck check_schema(sqlite3* db, const FileDescription& d, int* rc) {
  *rc = SQLITE_OK;
  // Counting the tables first also brings this connection's copy of the
  // schema up to date: a schema that another process committed since the
  // copy was read is then found by the query that follows, instead of
  // looking like another program's database.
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

  sqlite3_stmt* st = nullptr;
  r = sqlite3_prepare_v2(
      db,
      "SELECT format, version, min_length, max_length, prime_offset, "
      "prime_length, alternate_offset, alternate_length FROM blz_isam_meta",
      -1, &st, nullptr);
  if (r != SQLITE_OK) {
    sqlite3_finalize(st);
    return SchemaCheck::kNoSchema;  // tables, but not ours
  }
  r = sqlite3_step(st);
  SchemaCheck result = SchemaCheck::kDiffers;
  if (r == SQLITE_ROW) {
    auto col = [&](int i) { return sqlite3_column_int64(st, i); };
    auto eq = [&](int i, std::size_t v) {
      return sqlite3_column_type(st, i) == SQLITE_INTEGER &&
             col(i) == static_cast<std::int64_t>(v);
    };
    const char* format =
        reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    bool same = format != nullptr && std::string(format) == kFormat &&
                col(1) == kVersion && eq(2, d.min_record_length) &&
                eq(3, d.max_record_length) && eq(4, d.prime_key.offset) &&
                eq(5, d.prime_key.length);
    if (d.alternate_key) {
      same = same && eq(6, d.alternate_key->offset) &&
             eq(7, d.alternate_key->length);
    } else {
      same = same && sqlite3_column_type(st, 6) == SQLITE_NULL;
    }
    if (same) result = SchemaCheck::kMatches;
  } else if (r != SQLITE_DONE) {
    *rc = sqlite3_extended_errcode(db);
    result = SchemaCheck::kNoSchema;
  }
  sqlite3_finalize(st);
  return result;
}

}  // namespace blz::isam
