// The clock of the dialog layer: the run's clock (platform/runtime/clock.h),
// time of day in hundredths of a second, differences modulo one day, and
// the step of a wait on it.
#ifndef BLZ_DIALOG_CLOCK_H_
#define BLZ_DIALOG_CLOCK_H_

#include "platform/runtime/clock.h"

namespace blz::dialog {

using runtime::Clock;
using runtime::clock;
using runtime::clock_difference;
using runtime::kHundredthsPerDay;
using runtime::nap_within;
using runtime::set_clock;

}  // namespace blz::dialog

#endif  // BLZ_DIALOG_CLOCK_H_
