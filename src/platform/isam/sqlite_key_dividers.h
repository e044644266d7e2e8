// Keys that divide the records table of an SQLite indexed file into parts of
// about the same number of records, for a search that reads the parts side
// by side.
//
// They are the keys of the table's upper b-tree pages, read from the
// database file itself (the SQLite file format): the root page, and the
// pages below it while there are too few. They are hints only: a page that
// the write-ahead log holds newer, or that does not parse, gives other keys
// or none, and a search that splits at any keys still reads every record
// once. Never a reason to fail.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_KEY_DIVIDERS_H_
#define BLZ_PLATFORM_ISAM_SQLITE_KEY_DIVIDERS_H_

#include <cstddef>
#include <string>
#include <vector>

struct sqlite3;

namespace blz::isam {

// Up to a few hundred keys of `key_length` bytes in ascending order, at
// least `wanted` when the table has that many upper-page keys; empty for a
// small table (its root a leaf) or whatever does not parse.
std::vector<std::string> key_dividers(sqlite3* db, std::size_t key_length,
                                      std::size_t wanted);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_KEY_DIVIDERS_H_
