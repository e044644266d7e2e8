// A search of a large SQLite indexed file read side by side: the key range
// is cut at divider keys (sqlite_key_dividers.h) into parts, and a few
// worker threads, each on a read-only connection of its own, collect the
// records of a part that may pass the search's cheap condition. The
// search's own thread takes the parts in key order: it shows a part's
// records to the filter, and reads itself, on its own connection, a part no
// worker has taken yet, one a worker failed on, and the rest of one whose
// records did not all fit in what a worker may hold.
//
// So the filter still sees the records in key order, on the search's own
// thread, and every record of the range that may pass reaches it unless it
// accepts one before. Each part is read in one view of the file; records
// that others add or delete meanwhile are neither repeated nor skipped. A
// worker holds at most a few dozen records, and the workers end before the
// search returns.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SPLIT_SEARCH_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SPLIT_SEARCH_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/isam/indexed_file.h"
#include "platform/isam/sqlite_range_query.h"

namespace blz::isam {

class ProgressTicker;
class RecordConditions;

// How a worker opens its own connection to the file: the name and the
// flags of sqlite3_open_v2 (read-only).
struct ReaderOpening {
  std::string name;
  int flags = 0;
};

// The search over `whole` (records in the order of `key`, whose bytes lie
// at `key_spec` in a record), cut at `dividers` (ascending, inside the
// range) and read by up to `workers` threads. `search_here` searches a part
// on the calling thread's connection, showing its records to the filter:
// SQLITE_ROW with the record accepted, SQLITE_DONE, or an error.
// SQLITE_ROW with the accepted record in `*record`, SQLITE_DONE when there
// is none, or the first error of the calling thread's own reading.
int split_search(
    const ReaderOpening& opening, KeyRef key, const KeySpec& key_spec,
    const KeyBounds& whole, const std::vector<std::string>& dividers,
    int workers, const RecordConditions& conditions, const RecordFilter& filter,
    ProgressTicker* ticker,
    const std::function<int(const KeyBounds&, std::string*)>& search_here,
    std::string* record);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SPLIT_SEARCH_H_
