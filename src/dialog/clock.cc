#include "dialog/clock.h"

#include <time.h>

namespace blz::dialog {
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
};

SystemClock system_clock;
Clock* in_use = &system_clock;

}  // namespace

Clock& clock() { return *in_use; }

void set_clock(Clock* c) { in_use = c != nullptr ? c : &system_clock; }

}  // namespace blz::dialog
