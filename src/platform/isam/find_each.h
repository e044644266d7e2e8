// Every record a search accepts, handed on one by one: the search of
// IndexedFile::find_next run on to its end.
//
// A search for all its hits (the find command's) would otherwise begin the
// engine's search once per hit: one SQLite statement and read of the file,
// or one server request, each, where one walk over the range serves many.
// So the records are gathered, up to `batch` at a time, inside one
// find_next (its filter accepts only the record that fills the batch) and
// handed on after it returned, never from within the engine's reading.
// A filter that decides by the key alone (accept_key) is searched hit by
// hit as before: the engine then reads only the keys and the hit's record.
#ifndef BLZ_PLATFORM_ISAM_FIND_EACH_H_
#define BLZ_PLATFORM_ISAM_FIND_EACH_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/isam/indexed_file.h"

namespace blz::isam {

inline constexpr std::size_t kFindEachBatch = 256;

// From the file's position on, in the order of the key last started on,
// each record `filter` accepts is given to `each`, exactly as a loop of
// find_next would find them; `max_length` is the file's longest record. Answers the status of the last find_next:
// "10" after the last one; any other failure after the records found before
// it were handed on. `batch` (at least 1) bounds the records held at once.
Status find_each(IndexedFile& file, const RecordFilter& filter,
                 std::size_t max_length,
                 const std::function<void(std::string_view record)>& each,
                 std::size_t batch = kFindEachBatch);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_FIND_EACH_H_
