// The candidates a server search sent beyond the record it accepted, kept
// for the next search from that record on under the same condition: a
// search that goes on after each record found (`blzwahl find` lists every
// match) is answered from them instead of asking the server again, and the
// filter still decides on each one. They are trusted as records read ahead
// are (read_ahead.h): while this process has changed nothing through the
// server and for a few milliseconds after they were asked for.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_PG_CANDIDATES_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_PG_CANDIDATES_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace blz::isam {

class KeptCandidates {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTrusted{5};

  struct Row {
    std::string record, key;
  };

  void clear() {
    rows_.clear();
    signature_.clear();
    next_ = 0;
  }

  // Keeps `rows`, the candidates after the one accepted (whose key is
  // `after`), of the search `signature` asked for at `asked_at` with the
  // process's change count at `changes`; `complete`: no candidate lies
  // beyond them up to the range's end, else beyond `through`.
  void keep(std::string signature, std::vector<Row> rows, std::string after,
            bool complete, std::string through, std::uint64_t changes,
            Clock::time_point asked_at) {
    signature_ = std::move(signature);
    rows_ = std::move(rows);
    after_ = std::move(after);
    complete_ = complete;
    through_ = std::move(through);
    changes_ = changes;
    asked_at_ = asked_at;
    next_ = 0;
  }

  // Whether the search `signature` from just past `from` may be answered
  // from them now.
  bool usable(std::string_view signature, std::string_view from, bool inclusive,
              std::uint64_t changes) const {
    return !signature_.empty() && !inclusive && signature == signature_ &&
           from == after_ && changes == changes_ &&
           Clock::now() - asked_at_ < kTrusted;
  }

  // The next candidate, or null when they are all shown.
  const Row* next() { return next_ < rows_.size() ? &rows_[next_++] : nullptr; }
  // The candidate given by next() was accepted: the search goes on after it.
  void accepted(std::string_view key) { after_.assign(key); }
  // All shown: nothing beyond them (complete) or the server is asked on
  // from through().
  bool complete() const { return complete_; }
  const std::string& through() const { return through_; }

 private:
  std::string signature_;
  std::vector<Row> rows_;
  std::size_t next_ = 0;
  std::string after_;
  bool complete_ = false;
  std::string through_;
  std::uint64_t changes_ = 0;
  Clock::time_point asked_at_{};
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_PG_CANDIDATES_H_
