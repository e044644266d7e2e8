// The blzwahl command run on a pseudo-terminal of 80 x 25, as a user would
// run it: keys written to the terminal, the screen read back as bytes.
//
// "Drawn" means: the last byte the program wrote before it fell silent for
// a while (it then waits for the next key). The silence itself is not
// counted.
#ifndef BLZ_BENCH_APP_PTY_SESSION_H_
#define BLZ_BENCH_APP_PTY_SESSION_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace blz::bench {

struct ProcessMemory {
  long hwm_kb = -1, rss_kb = -1, anon_kb = -1, file_kb = -1;
};

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `command` with `args` in `folder` on a new terminal.
  PtySession(const std::string& command, const std::vector<std::string>& args,
             const std::string& folder);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  Clock::time_point started() const { return started_; }
  // Writes `keys` and returns the moment they were written.
  Clock::time_point send(const std::string& keys);
  // Reads until nothing came for `quiet_ms` (or `limit_ms` passed); the
  // moment of the last byte, or `since` when nothing came. `bytes` counts;
  // `first` gets the moment of the first byte (`since` when none came).
  Clock::time_point drawn(Clock::time_point since, int quiet_ms,
                          int limit_ms = 60000, long* bytes = nullptr,
                          Clock::time_point* first = nullptr);
  // What /proc says of the process now.
  ProcessMemory memory() const;
  // write() calls the process has made so far (/proc/PID/io), -1 unknown.
  long write_calls() const;
  // Waits for the end; the peak resident size from the kernel (kB).
  long finish();
  // Everything the program wrote so far.
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::string output_;
};

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_PTY_SESSION_H_
