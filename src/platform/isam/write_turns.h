// Turns to write an indexed file, in the order they were asked for.
//
// SQLite lets one connection write at a time; one that finds the file busy
// polls, sleeping longer each time, so that under a steady stream of
// changes from other processes a writer can miss its chance again and again
// until its busy timeout ends. Writers of an indexed file therefore queue
// for their turn first, as at a ticket counter: a writer draws the next
// number, waits until that number is served, writes, and calls the next one.
// The two numbers live in the lock file's shared page; waiting sleeps on
// the "now serving" number (a futex) instead of polling.
//
// The turn itself is a write lock on one byte of the lock file, held from
// the moment a writer's number comes up until it has written: it keeps two
// writers apart even when the numbers do not (see below), and it dies with
// its process. A number whose owner never takes its turn (the process died
// while it waited, or gave up) is skipped by the waiters once the turn has
// stood free for a moment; a writer that was skipped while it dozed draws a
// new number.
//
// A writer waits as long as the queue moves; when the turn has been held
// without anybody being served for a long time (a writer stopped in its
// change group), it gives up.
#ifndef BLZ_PLATFORM_ISAM_WRITE_TURNS_H_
#define BLZ_PLATFORM_ISAM_WRITE_TURNS_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace blz::isam {

class WriteTurns {
 public:
  // How long a number may stand unserved with the turn free before the
  // waiters skip it.
  static constexpr std::chrono::milliseconds kSkipAfter{100};
  // How long a writer waits while nobody is served at all.
  static constexpr std::chrono::seconds kGiveUpAfter{30};

  // Works on the lock file `fd` (its byte `turn_byte` is the turn) and the
  // two numbers at `next` and `serving` in its shared page.
  WriteTurns(int fd, off_t turn_byte, std::atomic<std::uint32_t>* next,
             std::atomic<std::uint32_t>* serving)
      : fd_(fd), turn_byte_(turn_byte), next_(next), serving_(serving) {}

  // Waits for this open's turn. False when the file stayed stuck for
  // kGiveUpAfter, or the lock file failed.
  bool take();
  // Ends the turn and calls the next number.
  void give_back();
  bool holding() const { return holding_; }
  // Sleeps until the next number is called, or `most` has passed.
  void wait_for_next(std::chrono::milliseconds most) {
    wait_for_change(serving_->load(std::memory_order_acquire), most);
  }

 private:
  bool try_turn_byte();
  void release_turn_byte();
  bool turn_byte_free();
  void wait_for_change(std::uint32_t seen, std::chrono::milliseconds most);
  void wake_all();

  int fd_;
  off_t turn_byte_;
  std::atomic<std::uint32_t>* next_;
  std::atomic<std::uint32_t>* serving_;
  bool holding_ = false;
  std::uint32_t ticket_ = 0;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_WRITE_TURNS_H_
