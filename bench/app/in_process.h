// One call of the program inside this process, on the timed scripted
// forms library, with "blz.idd" of `folder` as its bank file.
#ifndef BLZ_BENCH_APP_IN_PROCESS_H_
#define BLZ_BENCH_APP_IN_PROCESS_H_

#include <string>

#include "timed_forms.h"

namespace blz::bench {

// The program's fields start as in a new run; the call's script must be in
// `forms` already. Returns the moment the call was entered.
Clock::time_point run_call(TimedForms& forms, const std::string& folder);

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_IN_PROCESS_H_
