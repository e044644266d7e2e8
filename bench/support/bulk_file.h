// Big indexed files for the benchmarks.
//
// A million records written through the indexed-file service, each in its
// own synced transaction, would take far too long. So the file is created
// through the service (schema and description) and then filled in one plain
// SQLite transaction on that schema.
#ifndef BLZ_BENCH_SUPPORT_BULK_FILE_H_
#define BLZ_BENCH_SUPPORT_BULK_FILE_H_

#include <functional>
#include <string>

#include "platform/isam/indexed_file.h"

namespace blz::bench {

// Replaces `path` by an indexed file of `description` holding `count`
// records; record(i) gives the bytes of record i (0 .. count-1), whose keys
// lie where the description says. Ends the process on any failure.
void build_bulk_file(const std::string& path,
                     const isam::FileDescription& description, long count,
                     const std::function<std::string(long)>& record);

// Records in the indexed file at `path` (-1 when it cannot be read).
long count_records(const std::string& path);

}  // namespace blz::bench

#endif  // BLZ_BENCH_SUPPORT_BULK_FILE_H_
