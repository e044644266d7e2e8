/*
 * Runs find_next until its status is not kOk: hit by hit when the filter has accept_key, otherwise
 * through a wrapping filter that gathers hits.
 */
#include "platform/isam/find_each.h"

#include <string>
#include <vector>

namespace blz::isam {

Status find_each(IndexedFile& file, const RecordFilter& filter,
                 std::size_t max_length,
                 const std::function<void(std::string_view record)>& each,
                 std::size_t batch) {
  if (batch == 0) batch = 1;
  if (filter.accept_key) {
    RecordFilter each_hit = filter;
    each_hit.expected_shown = batch;
    std::string area(max_length, ' ');
    for (;;) {
      std::size_t n = 0;
      const Status s = file.find_next(each_hit, area.data(), &n);
      if (s != kOk) return s;
      each(std::string_view(area.data(), n));
    }
  }
  std::vector<std::string> found;
  found.reserve(batch);
  RecordFilter gathering = filter;
  gathering.expected_shown = batch;
  // With batch 3, hits one and two are stored but answered false, so the same find_next reads on;
  // the third ends it.
  gathering.accept = [&filter, &found, batch](std::string_view record) {
    if (!filter.accept(record)) return false;
    found.emplace_back(record);
    return found.size() >= batch;  // full: find_next ends on this one
  };
  std::string area(max_length, ' ');
  for (;;) {
    const Status s = file.find_next(gathering, area.data());
    // Handed on before the status check: with batch 3 and five hits, the second call ends with two
    // still gathered.
    for (const std::string& r : found) each(r);
    found.clear();
    if (s != kOk) return s;
  }
}

}  // namespace blz::isam
