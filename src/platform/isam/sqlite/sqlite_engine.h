// The SQLite engine: one indexed file is one SQLite database file
// (sqlite_schema.h holds its tables), with its record locks, its open lock
// and its change count in the lock file beside it (lock_file.h).
//
// Every change outside a change group is one short BEGIN IMMEDIATE
// transaction, made durable before the operation returns (synchronous=FULL);
// a change group is one such transaction from its start to its end, and
// the groups of a load become durable together at its end (sqlite_load.h). A
// writer takes its turn in the lock file (write_turns.h) before it begins,
// so that writers follow one another in order instead of racing for
// SQLite's lock; a reader that finds a commit under way waits for the turn
// to end. Reads take no transaction beyond the query they run. No memory map
// and a page cache of 2 MB: memory stays bounded whatever the size of the file.
// A search (find_next) is one statement over its key range that asks the
// search's filter about each row as SQLite reads it (sqlite_search.h).
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_ENGINE_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_ENGINE_H_

#include <memory>
#include <string>

#include "platform/isam/engine.h"

namespace blz::isam {

std::unique_ptr<Engine> make_sqlite_engine(const std::string& path,
                                           const FileDescription& description);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_ENGINE_H_
