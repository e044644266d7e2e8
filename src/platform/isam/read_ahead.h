// The read-ahead of an indexed file: records fetched ahead of the position
// in one direction, served to later read next/previous calls while they
// still show the file as it is.
//
// A start fetches one list page (the record found and nine more); a read
// that runs out fetches 16, then twice as many each time up to 1024 on a
// long scan. The records are trusted while two things hold: the generation
// they were read at (the engine's shared change count plus this open's own
// changes) has not moved, and they were checked against the engine's data
// version less than a few milliseconds ago. The count is raised after a
// commit, so a writer that dies in between leaves it behind the file; the
// data version, which the engine moves with every commit of another open,
// catches that within the trust window.
//
// A fill holds every record of its range: from where it was asked for to
// the last one it returned (and, where it returned fewer than asked for, to
// the end). So a start whose answer lies in that range is answered from the
// records while they are trusted, in either direction, instead of asking
// the engine again: the list's Page Down, Page Up and End each start twice
// on the same records.
#ifndef BLZ_PLATFORM_ISAM_READ_AHEAD_H_
#define BLZ_PLATFORM_ISAM_READ_AHEAD_H_

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace blz::isam {

enum class Direction { kForward, kBackward };

// Records one after another in one buffer (one copy per record).
class ScannedRecords {
 public:
  void clear() {
    bytes_.clear();
    spans_.clear();
  }
  void append(const void* data, std::size_t size) {
    spans_.emplace_back(bytes_.size(), size);
    bytes_.append(static_cast<const char*>(data), size);
  }
  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_.data() + spans_[i].first, spans_[i].second);
  }

 private:
  std::string bytes_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // offset, size
};

class ReadAhead {
 public:
  static constexpr std::size_t kAfterStart = 10;
  static constexpr std::size_t kFirst = 16;
  static constexpr std::size_t kMost = 1024;

  ReadAhead();

  // Forgets the records.
  void drop() { valid_ = false; }

  // Where a fill began: on which key (a number of the caller's), from which
  // key value, with the record at it or not.
  struct Origin {
    int key = 0;
    std::string from;
    bool inclusive = true;
  };

  // The records of a fill are read into records(); between begin_fill and
  // end_fill the read-ahead is not valid. `generation` is read before the
  // engine's view of the file was taken, so a change committed since shows
  // as moved; `as_of` is when that view was taken (by now()).
  ScannedRecords& begin_fill(Direction direction, std::size_t limit,
                             std::uint64_t generation, Origin origin,
                             std::int64_t as_of);
  // The scan succeeded; `version` is the data version it read at.
  void end_fill(std::int64_t version);

  bool valid() const { return valid_; }
  Direction direction() const { return direction_; }
  const Origin& origin() const { return origin_; }
  // The fill returned fewer records than asked for: nothing lies beyond.
  bool reached_end() const { return ended_; }
  // How many the next fill of a long scan asks for.
  std::size_t next_limit() const;

  // True when the records may still be served at `generation`; calls
  // `version(&as_of)` (the engine's data version, as of a time by now())
  // when the trust window has passed since the last check.
  template <typename Version>
  bool current(std::uint64_t generation, Version version) {
    if (generation != generation_) return false;
    if (within_window(checked_at_)) return true;
    std::int64_t as_of = 0;
    if (version_ < 0 || version(&as_of) != version_) return false;
    checked_at_ = as_of;
    return true;
  }

  // The trust clock, and whether a time by it lies less than the trust
  // window back.
  std::int64_t now() const { return clock_now(); }
  bool within_window(std::int64_t then) const {
    return clock_now() - then < window_ns_;
  }

  const ScannedRecords& records() const { return records_; }
  bool exhausted() const { return next_ >= records_.size(); }
  // The next record, which becomes the one served last.
  std::string_view take() { return records_[next_++]; }
  // A start answered from the records: the next take() gives records()[i].
  void serve_from(std::size_t i) { next_ = i; }
  // A start the other way: records i, i-1, ..., 0 become the records read
  // ahead in the other direction, from records()[i] on (whose key is
  // `from`); `ended`: nothing lies beyond the last of them. The next fill
  // asks for a page or two.
  void turn_around(std::size_t i, std::string from, bool ended);
  // The record served last (after at least one take()).
  std::string_view last_taken() const { return records_[next_ - 1]; }

 private:
  std::int64_t clock_now() const {
    timespec t{};
    clock_gettime(clock_id_, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
  }

  bool valid_ = false;
  Direction direction_ = Direction::kForward;
  std::size_t limit_ = kFirst;
  bool ended_ = false;
  Origin origin_;
  std::uint64_t generation_ = 0;
  std::int64_t version_ = -1;
  std::int64_t checked_at_ = 0;  // by the trust clock
  ScannedRecords records_;
  std::size_t next_ = 0;
  // The trust clock and its window (see read_ahead.cc).
  clockid_t clock_id_;
  std::int64_t window_ns_;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_READ_AHEAD_H_
