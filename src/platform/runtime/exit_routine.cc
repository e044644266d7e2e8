// The exit-routine slot: one routine run once when the process ends, at
// exit or on a fatal signal.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/runtime/runtime.h"

namespace blz::runtime {
namespace {

std::atomic<ExitRoutine> slot{nullptr};

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
struct sigaction earlier[kSignalCount];

// Takes the routine out of the slot before running it, so that it runs once
// even when an exit and a signal (or two signals) meet.
void run_routine() {
  ExitRoutine routine = slot.exchange(nullptr);
  if (routine != nullptr) routine();
}

void on_fatal_signal(int sig) {
  run_routine();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] != sig) continue;
    // The earlier action (the default, or a handler installed before ours,
    // which then chains on its own) takes over. The signal is blocked while
    // we run, so the raise is delivered as soon as we return.
    struct sigaction next = earlier[i];
    if (next.sa_handler == on_fatal_signal) next.sa_handler = SIG_DFL;
    sigaction(sig, &next, nullptr);
    raise(sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_handlers_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(run_routine);
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction action {};
      action.sa_handler = on_fatal_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      sigaction(kFatalSignals[i], &action, &earlier[i]);
      // A signal the process was told to ignore stays ignored.
      if (earlier[i].sa_handler == SIG_IGN)
        sigaction(kFatalSignals[i], &earlier[i], nullptr);
    }
  });
}

}  // namespace

bool install_exit_routine(ExitRoutine routine) {
  if (routine == nullptr) return false;
  install_handlers_once();
  ExitRoutine expected = nullptr;
  return slot.compare_exchange_strong(expected, routine);
}

void remove_exit_routine() { slot.store(nullptr); }

ExitRoutine installed_exit_routine() { return slot.load(); }

}  // namespace blz::runtime
