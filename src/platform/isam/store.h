// Where an indexed file keeps its records.
//
// By default an indexed file is an SQLite file at its path (with its lock
// file beside it). With a database given, it lives in that PostgreSQL
// database instead, under the last part of its path as its name ("blz.idd"
// for "/some/folder/blz.idd"): nothing is read or written beside the path
// then, and record locks hold across every machine that uses the database.
#ifndef BLZ_PLATFORM_ISAM_STORE_H_
#define BLZ_PLATFORM_ISAM_STORE_H_

#include <string>

namespace blz::isam {

struct Store {
  // Empty: the SQLite file. Otherwise a libpq connection string or URI
  // ("host=db1 dbname=blz user=blz", "postgresql:///blz?host=/run/pg").
  std::string database;

  bool in_database() const { return !database.empty(); }
};

// Empty when `store` can be used; otherwise why not, as a German sentence: a
// connection string that cannot be read, or one that carries a password
// (passwords belong in ~/.pgpass or the file PGPASSFILE names, never in a
// setting or on a command line). The sentence never repeats the string.
std::string store_problem(const Store& store);

// Empty when the client library a store needs can be loaded (always, for a
// file); otherwise why not, as a German sentence that names its package.
// A part of the installation is missing then, not a wrong argument.
std::string store_library_problem(const Store& store);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_STORE_H_
