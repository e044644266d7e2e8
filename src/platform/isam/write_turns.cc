#include "platform/isam/write_turns.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace blz::isam {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for the next number sleeps at most: a wake-up that is
// lost (a writer died between serving and waking) costs no more.
constexpr std::chrono::milliseconds kWaitSlice{10};

int lock_byte(int fd, short type, int command, off_t byte, struct flock* fl) {
  *fl = {};
  fl->l_type = type;
  fl->l_whence = SEEK_SET;
  fl->l_start = byte;
  fl->l_len = 1;
  fl->l_pid = 0;  // required for OFD locks
  while (fcntl(fd, command, fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::uint32_t* futex_word(std::atomic<std::uint32_t>* a) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return reinterpret_cast<std::uint32_t*>(a);
}

}  // namespace

bool WriteTurns::take() {
  std::uint32_t ticket = next_->fetch_add(1, std::memory_order_acq_rel);
  std::uint32_t seen = serving_->load(std::memory_order_acquire);
  Clock::time_point seen_since = Clock::now();
  for (;;) {
    std::uint32_t s = serving_->load(std::memory_order_acquire);
    const Clock::time_point now = Clock::now();
    if (s != seen) {
      seen = s;
      seen_since = now;
    }
    const auto ahead = static_cast<std::int32_t>(ticket - s);
    if (ahead < 0) {  // skipped while it dozed: queue again
      ticket = next_->fetch_add(1, std::memory_order_acq_rel);
      continue;
    }
    if (ahead == 0 && try_turn_byte()) {
      if (serving_->load(std::memory_order_acquire) == ticket) {
        holding_ = true;
        ticket_ = ticket;
        return true;
      }
      release_turn_byte();  // skipped just now
      continue;
    }
    const auto standing = now - seen_since;
    if (standing >= kGiveUpAfter) return false;
    if (ahead > 0 && standing >= kSkipAfter && turn_byte_free()) {
      // Number s stands unserved and nobody holds the turn: its owner is
      // gone. Only one waiter moves it on.
      if (serving_->compare_exchange_strong(s, s + 1,
                                            std::memory_order_acq_rel)) {
        wake_all();
      }
      continue;
    }
    wait_for_change(s, kWaitSlice);
  }
}

void WriteTurns::give_back() {
  if (!holding_) return;
  holding_ = false;
  release_turn_byte();
  // Unless the waiters skipped this open while it held the turn byte (then
  // the number is somebody else's already).
  std::uint32_t mine = ticket_;
  if (serving_->compare_exchange_strong(mine, ticket_ + 1,
                                        std::memory_order_acq_rel)) {
    wake_all();
  }
}

bool WriteTurns::try_turn_byte() {
  struct flock fl;
  return lock_byte(fd_, F_WRLCK, F_OFD_SETLK, turn_byte_, &fl) == 0;
}

void WriteTurns::release_turn_byte() {
  struct flock fl;
  lock_byte(fd_, F_UNLCK, F_OFD_SETLK, turn_byte_, &fl);
}

bool WriteTurns::turn_byte_free() {
  struct flock fl;
  if (lock_byte(fd_, F_WRLCK, F_OFD_GETLK, turn_byte_, &fl) != 0) return false;
  return fl.l_type == F_UNLCK;
}

void WriteTurns::wait_for_change(std::uint32_t seen,
                                 std::chrono::milliseconds most) {
  timespec timeout{};
  timeout.tv_nsec = std::chrono::nanoseconds(most).count();
  // Returns at once when the number moved already (EAGAIN), on a wake-up,
  // a signal or the timeout; the caller looks again in every case. Where
  // the file system's mappings cannot carry a futex, a short sleep instead.
  if (syscall(SYS_futex, futex_word(serving_), FUTEX_WAIT, seen, &timeout,
              nullptr, 0) != 0 &&
      errno != EAGAIN && errno != ETIMEDOUT && errno != EINTR) {
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

void WriteTurns::wake_all() {
  syscall(SYS_futex, futex_word(serving_), FUTEX_WAKE, INT_MAX, nullptr,
          nullptr, 0);
}

}  // namespace blz::isam
