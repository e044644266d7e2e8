// The clock of a run: the time of day in hundredths of a second, read by
// the programs' pauses and intervals, and the short sleeps between two
// readings. The system clock unless a test hands in its own (a scripted
// clock moves on instead of sleeping).
#ifndef BLZ_PLATFORM_RUNTIME_CLOCK_H_
#define BLZ_PLATFORM_RUNTIME_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace blz::runtime {

inline constexpr std::int64_t kHundredthsPerDay = 8'640'000;

class Clock {
 public:
  virtual ~Clock() = default;
  // ((h * 60 + m) * 60 + s) * 100 + hundredths since midnight.
  virtual std::int64_t clock_time() = 0;
  // Lets about `duration` pass before the next reading: the system clock
  // sleeps, a scripted one moves on by it.
  virtual void nap(std::chrono::microseconds duration) = 0;
};

// The clock in use: the system clock unless a test set another.
Clock& clock();
void set_clock(Clock* clock);  // nullptr: the system clock again

// b - a modulo one day (a difference across midnight stays small).
inline std::int64_t clock_difference(std::int64_t a, std::int64_t b) {
  return ((b - a) % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay;
}

// One step of a wait on the clock that lasts until more than `length`
// hundredths have passed since `start`: false once they have; otherwise
// true after a nap of the clock in use. The nap is 10 ms while the end is
// more than a hundredth of a reading away and 1 ms in the last one, so a
// wait that loops on it ends within about a millisecond of the reading that
// ends it, without spinning.
bool nap_within(std::int64_t start, std::int64_t length);

}  // namespace blz::runtime

#endif  // BLZ_PLATFORM_RUNTIME_CLOCK_H_
