// Waits on the clock: they end at the reading that ends them, across
// midnight too, and nap between readings instead of spinning.
#include "platform/runtime/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace blz::runtime {
namespace {

// Keeps time in microseconds since midnight; naps move it on exactly.
class MicrosecondClock : public Clock {
 public:
  explicit MicrosecondClock(std::int64_t us) : us_(us) {}
  std::int64_t clock_time() override {
    return us_ / 10'000 % kHundredthsPerDay;
  }
  void nap(std::chrono::microseconds d) override {
    us_ += d.count();
    longest_nap_us = std::max(longest_nap_us, d.count());
    ++naps;
  }
  std::int64_t us() const { return us_; }

  std::int64_t longest_nap_us = 0;
  int naps = 0;

 private:
  std::int64_t us_;
};

struct WaitCase {
  std::int64_t start_us;  // where the wait begins, microseconds of the day
  std::int64_t length;    // hundredths that must pass, and then one more
};

TEST(ClockTest, WaitEndsWithinAMillisecondOfItsEndingReadingAndNapsMeanwhile) {
  constexpr std::int64_t kDayUs = kHundredthsPerDay * 10'000;
  const WaitCase cases[] = {
      {43'200'000'000, 5},        // noon, on a hundredth
      {43'200'003'000, 5},        // 3 ms into it
      {43'200'009'900, 5},        // at its very end
      {43'200'004'000, 0},        // the shortest wait
      {43'200'000'500, 30},       // the double-click interval
      {kDayUs - 50'000 + 7, 30},  // 23:59:59.95: it ends after midnight
  };
  for (const WaitCase& c : cases) {
    MicrosecondClock fake(c.start_us);
    set_clock(&fake);
    const std::int64_t start = clock().clock_time();
    int steps = 0;
    while (nap_within(start, c.length) && steps < 100'000) ++steps;
    set_clock(nullptr);

    const std::int64_t ending_reading_us =
        (c.start_us / 10'000 + c.length + 1) * 10'000;
    SCOPED_TRACE(c.start_us);
    EXPECT_GE(fake.us(), ending_reading_us);
    EXPECT_LT(fake.us() - ending_reading_us, 1'000);
    EXPECT_LE(fake.longest_nap_us, 10'000);
    // Hundredth naps while the end is far, at most ten short ones in the
    // last hundredth: no spinning.
    EXPECT_LE(fake.naps, c.length + 11);
  }
}

}  // namespace
}  // namespace blz::runtime
