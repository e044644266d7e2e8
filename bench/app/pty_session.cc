/*
 * Runs a command in a forked child on a pseudo-terminal and times it by the bytes that come back.
 * A caller passes the moment from send() to drawn(), which reads until the child falls silent;
 * drawn() and finish() both append what they read to output_. The other shared state is pid_:
 * finish() sets it to -1 once the child is reaped, so memory() and write_calls(), which look it up
 * under /proc, have to be called before that.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace blz::bench {

PtySession::PtySession(const std::string& command,
                       const std::vector<std::string>& args,
                       const std::string& folder) {
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  // Taken before the fork, so a time measured from started() includes fork, exec and the program's
  // own start.
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid_ == 0) {
    // _exit, not exit: the child holds a copy of the parent's stdio buffers and must not flush
    // them a second time.
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("BLZ_MASK_LIBRARY");
    unsetenv("BLZ_PROGRAM_PATH");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(command.c_str(), argv.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  // Still positive only if finish() did not reap the child; waiting after the kill leaves no
  // zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

PtySession::Clock::time_point PtySession::send(const std::string& keys) {
  auto t = Clock::now();
  if (write(master_, keys.data(), keys.size()) !=
      static_cast<ssize_t>(keys.size()))
    std::perror("write to terminal");
  return t;
}

PtySession::Clock::time_point PtySession::drawn(Clock::time_point since,
                                                int quiet_ms, int limit_ms,
                                                long* bytes,
                                                Clock::time_point* first) {
  // With quiet_ms 40 and bytes arriving 5 and 30 ms after `since`, the silence would end at 45,
  // then at 70; the result is the 30 ms moment.
  Clock::time_point last = since;
  if (first) *first = since;
  const auto limit = since + std::chrono::milliseconds(limit_ms);
  char buf[65536];
  for (;;) {
    auto now = Clock::now();
    if (now >= limit) break;
    // Quiet counts from the last byte, or from `since` before the first.
    auto quiet_end = last + std::chrono::milliseconds(quiet_ms);
    if (now >= quiet_end) break;
    // The cast truncates, so 0.4 ms left would give a wait of 0 and a busy loop; the added 1
    // prevents that.
    int wait_ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                             quiet_end - now)
                             .count()) +
        1;
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (poll(&p, 1, wait_ms) <= 0) continue;
    ssize_t n = read(master_, buf, sizeof buf);
    // On Linux the read fails with EIO once the child's side of the terminal is closed, which ends
    // the loop too.
    if (n <= 0) break;
    last = Clock::now();
    if (first && *first == since) *first = last;
    output_.append(buf, static_cast<std::size_t>(n));
    if (bytes) *bytes += n;
  }
  return last;
}

ProcessMemory PtySession::memory() const {
  ProcessMemory m;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  auto field = [&](const char* name, long* out) {
    // Matches only at the start of a line; a field that is not found keeps its -1.
    if (line.rfind(name, 0) == 0)
      *out = std::atol(line.c_str() + std::strlen(name));
  };
  while (std::getline(in, line)) {
    field("VmHWM:", &m.hwm_kb);
    field("VmRSS:", &m.rss_kb);
    field("RssAnon:", &m.anon_kb);
    field("RssFile:", &m.file_kb);
  }
  return m;
}

long PtySession::write_calls() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("syscw:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

long PtySession::finish() {
  // Drain what the end writes, so that the program is never blocked on a
  // full terminal.
  char buf[65536];
  for (;;) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<std::size_t>(n));
  }
  // The list clears typed-ahead keys before each wait, so a last key sent
  // while the program was still busy is lost: end it after a grace period
  // rather than wait for ever.
  int status = 0;
  struct rusage ru {};
  // 50 tries 100 ms apart, about 5 s in all.
  for (int i = 0; i < 50; ++i) {
    pid_t r = wait4(pid_, &status, WNOHANG, &ru);
    if (r == pid_) {
      // Keeps the destructor from signalling a process number the system may have given away
      // again.
      pid_ = -1;
      return ru.ru_maxrss;
    }
    if (r < 0) return -1;
    poll(nullptr, 0, 100);
  }
  std::fprintf(stderr,
               "  (the program did not end on its last key; ended it)\n");
  kill(pid_, SIGTERM);
  if (wait4(pid_, &status, 0, &ru) != pid_) return -1;
  pid_ = -1;
  return ru.ru_maxrss;
}

}  // namespace blz::bench
