#include "platform/isam/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace blz::isam {
namespace {

// How long records read ahead are trusted on the change count alone.
constexpr std::chrono::milliseconds kRecheckAfter{5};

// The clock of the trust window, read on every read served from the
// read-ahead. The coarse monotonic clock costs a third of the precise one,
// but lags behind it by up to its resolution; readings of it less than the
// window minus that resolution apart are less than the window apart in
// fact. Where the resolution is not below the window, the precise clock is
// used.
struct TrustClock {
  clockid_t id = CLOCK_MONOTONIC;
  std::int64_t window_ns = 0;  // readings closer than this are trusted

  static TrustClock make() {
    const std::int64_t window =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kRecheckAfter)
            .count();
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0) {
      const std::int64_t r = res.tv_sec * 1'000'000'000LL + res.tv_nsec;
      if (r < window) return {CLOCK_MONOTONIC_COARSE, window - r};
    }
    return {CLOCK_MONOTONIC, window};
  }
};

const TrustClock& trust_clock() {
  static const TrustClock clock = TrustClock::make();  // trivially destroyed
  return clock;
}

}  // namespace

ReadAhead::ReadAhead()
    : clock_id_(trust_clock().id), window_ns_(trust_clock().window_ns) {}

ScannedRecords& ReadAhead::begin_fill(Direction direction, std::size_t limit,
                                      std::uint64_t generation, Origin origin,
                                      std::int64_t as_of) {
  valid_ = false;
  direction_ = direction;
  limit_ = limit;
  origin_ = std::move(origin);
  generation_ = generation;
  checked_at_ = as_of;
  version_ = -1;
  next_ = 0;
  records_.clear();
  return records_;
}

void ReadAhead::end_fill(std::int64_t version) {
  version_ = version;
  ended_ = records_.size() < limit_;
  valid_ = true;
}

void ReadAhead::turn_around(std::size_t i, std::string from, bool ended) {
  ScannedRecords turned;
  for (std::size_t k = i + 1; k-- > 0;)
    turned.append(records_[k].data(), records_[k].size());
  records_ = std::move(turned);
  direction_ = direction_ == Direction::kForward ? Direction::kBackward
                                                 : Direction::kForward;
  origin_.from = std::move(from);
  origin_.inclusive = true;
  limit_ = kAfterStart;
  ended_ = ended;
  next_ = 0;
}

std::size_t ReadAhead::next_limit() const {
  return std::min(limit_ * 2, kMost);
}

}  // namespace blz::isam
