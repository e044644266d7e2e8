// The clock of the dialog layer: time of day in hundredths of a second.
#ifndef BLZ_DIALOG_CLOCK_H_
#define BLZ_DIALOG_CLOCK_H_

#include <cstdint>

namespace blz::dialog {

inline constexpr std::int64_t kHundredthsPerDay = 8'640'000;

class Clock {
 public:
  virtual ~Clock() = default;
  // ((h * 60 + m) * 60 + s) * 100 + hundredths since midnight.
  virtual std::int64_t clock_time() = 0;
};

// The clock in use: the system clock unless a test set another.
Clock& clock();
void set_clock(Clock* clock);  // nullptr: the system clock again

// b - a modulo one day (a difference across midnight stays small).
inline std::int64_t clock_difference(std::int64_t a, std::int64_t b) {
  return ((b - a) % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay;
}

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_CLOCK_H_
