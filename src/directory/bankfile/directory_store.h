// Where the directory is kept: the bank file "blz.idd" and the import's
// register.
//
// The setting BLZ_DATABASE (a libpq connection string or URI, such as
// "host=db1 dbname=blz user=blz"; the command's --database sets it for its
// run and every program it calls) puts both into that PostgreSQL database,
// where programs on every machine that uses it share them, locks included;
// nothing is then written in the current folder. Unset or empty: the files
// in the current folder, as SQLite files. The mask library is a local,
// read-only file either way.
#ifndef BLZ_DIRECTORY_BANKFILE_DIRECTORY_STORE_H_
#define BLZ_DIRECTORY_BANKFILE_DIRECTORY_STORE_H_

#include <string>

#include "platform/isam/store.h"

namespace blz::directory {

inline constexpr const char* kDatabaseSetting = "BLZ_DATABASE";
// Set beside it by the command when the connection string came from its
// option --database, so that every program of the run names it so.
inline constexpr const char* kDatabaseOriginSetting = "BLZ_DATABASE_ORIGIN";
inline constexpr const char* kDatabaseOption = "--database";

// The store the setting names now (read at each call).
isam::Store directory_store();

// The command's --database: the setting for this run and every program it
// calls, with its origin.
void use_database_option(const std::string& conninfo);
// Where the connection string came from, as messages name it:
// "--database" or "BLZ_DATABASE".
std::string database_origin();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_BANKFILE_DIRECTORY_STORE_H_
