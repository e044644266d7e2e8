#include "platform/runtime/clock.h"

#include <time.h>

#include <thread>

namespace blz::runtime {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t clock_time() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 100 +
           now.tv_nsec / 10'000'000;
  }
  void nap(std::chrono::microseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

SystemClock system_clock;
Clock* in_use = &system_clock;

}  // namespace

Clock& clock() { return *in_use; }

void set_clock(Clock* c) { in_use = c != nullptr ? c : &system_clock; }

bool nap_within(std::int64_t start, std::int64_t length) {
  // The end is the reading start + length + 1. With r readings still to go,
  // at least (r - 1) hundredths of real time are left, so a nap of one
  // hundredth cannot pass the end while r >= 2.
  const std::int64_t to_go =
      length + 1 - clock_difference(start, clock().clock_time());
  if (to_go <= 0) return false;
  using std::chrono::milliseconds;
  clock().nap(to_go >= 2 ? milliseconds(10) : milliseconds(1));
  return true;
}

}  // namespace blz::runtime
