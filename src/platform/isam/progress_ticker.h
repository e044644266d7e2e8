// Calls a search's progress callback at the pace RecordFilter promises:
// tick() once per record tested; every so many records it reads a cheap
// clock and calls the callback when 20 ms have passed since the last call.
// look() reads the clock at once.
#ifndef BLZ_PLATFORM_ISAM_PROGRESS_TICKER_H_
#define BLZ_PLATFORM_ISAM_PROGRESS_TICKER_H_

#include <time.h>

#include <cstdint>
#include <functional>

namespace blz::isam {

class ProgressTicker {
 public:
  explicit ProgressTicker(const std::function<void()>& progress)
      : progress_(progress), last_(now_ns()) {}

  void tick() {
    if (!progress_ || ++count_ % kRecordsPerLook != 0) return;
    look();
  }
  // Looks at the clock now (while waiting for others, say).
  void look() {
    if (!progress_) return;
    const std::int64_t now = now_ns();
    if (now - last_ < kInterval) return;
    last_ = now;
    progress_();
  }

 private:
  static constexpr unsigned kRecordsPerLook = 32;
  static constexpr std::int64_t kInterval = 20'000'000;  // ns

  static std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
  }

  const std::function<void()>& progress_;
  std::int64_t last_;
  unsigned count_ = 0;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_PROGRESS_TICKER_H_
