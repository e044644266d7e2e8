// The companion lock file "<database>.lck" of one open indexed file on
// SQLite: its open lock, its record locks and its change count.
//
// Record locks are Linux open-file-description locks (F_OFD_SETLK, never
// waiting) on this file: they belong to this open of the lock file, so two
// opens in one process exclude each other, and they vanish when the file is
// closed or the process dies. Layout of the lock file:
//
//   byte 0-7      a change count (see below), mapped MAP_SHARED with the
//                 rest of the first page, which holds at 64 and 68 the
//                 numbers of the write turns (write_turns.h)
//   byte 8        the open lock: read-locked by every shared open,
//                 write-locked by an exclusive one
//   byte 9        the write turn: write-locked by the open that writes
//   from 2^20     one byte per record lock: at 2^20 + its value for a prime
//                 key of up to 18 decimal digits (a record number), so that
//                 the locks of neighbouring records merge into one range;
//                 for any other key at 2^20 + 10^18 + (64-bit hash of the
//                 key mod 2^61)
//
// The change count is raised by every committed change of any process;
// readers that keep records read ahead compare it to see whether the file
// may have changed since. It is mapped through a second open of the lock
// file, because a mapping keeps its open file description alive, and the
// description that carries the locks must go when its descriptor is closed.
//
// The file is created with the mode of the database beside it and never
// through a symbolic link (O_NOFOLLOW); one of several names (a hard link)
// or that is no regular file is refused (file_refusal.h), and it is opened
// without waiting, so that a FIFO planted under its name never blocks. The
// descriptor is opened O_CLOEXEC, so programs started with exec do not inherit
// the locks; a child made by a plain fork() closes its copy at once
// (pthread_atfork), so it never keeps a lock alive after its parent has let go
// of it. The child's open indexed files are unusable afterwards (as the SQLite
// connection beside them is).
#ifndef BLZ_PLATFORM_ISAM_LOCK_FILE_H_
#define BLZ_PLATFORM_ISAM_LOCK_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/isam/engine.h"
#include "platform/isam/open_in_process.h"
#include "platform/isam/write_turns.h"

namespace blz::isam {

class LockFile : public RecordLocks {
 public:
  enum class OpenResult {
    kOk,
    kHeldByOther,  // another open holds the file exclusively
    kNoAccess,     // the lock file cannot be created or opened
    kSymlink,      // "<database>.lck" is a symbolic link
    kRefused,      // it is a file of several names, or no regular file
    kError,
  };

  LockFile() = default;
  ~LockFile() override;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens (creating it with `mode`, the database's permission bits) the
  // lock file beside `database_path` and takes the open lock, shared or
  // exclusive. A lock file that cannot be
  // written is opened for reading only when `writable` is false; record locks
  // are then not available. Without any lock file (a read-only folder) an
  // input open still succeeds: is_open() is then false.
  OpenResult open(const std::string& database_path, unsigned mode,
                  bool writable, bool exclusive);
  // Closes the file: every lock of this open goes with it.
  void close();
  bool is_open() const { return fd_ >= 0; }

  // RecordLocks.
  bool available() const override { return fd_ >= 0 && writable_; }
  Result lock(std::string_view prime_key) override;
  void unlock(std::string_view prime_key) override;
  void unlock_all() override;

  // The shared change count; 0 when there is none.
  std::uint64_t changes() const;
  bool has_change_count() const { return counter_ != nullptr; }
  // Raises the shared change count (after a committed change).
  void note_change();

  // The turn to write (write_turns.h), for one change or a change group.
  // Without the shared page (a lock file that cannot be mapped) there are
  // no turns: take_write_turn() answers true at once and SQLite alone keeps
  // the writers apart. False when the file stayed stuck.
  bool take_write_turn();
  void end_write_turn();
  // A wait while SQLite finds the file busy: until the writer in turn is
  // done (at most a few milliseconds), or, for the writer in turn itself
  // (it waits for readers to finish), a tenth of a millisecond.
  void wait_while_busy();

  // Called in a forked child: forgets the descriptor without touching the
  // locks (they belong to the parent's open file description).
  void abandon_after_fork();

 private:
  static std::uint64_t lock_offset(std::string_view prime_key);
  // Gives a new lock file its mode and size (its first page's blocks
  // allocated for real), and maps that page (the change count and the write
  // turns) when it has one; without it (no room on the disk) the file works
  // without a change count and without turns.
  void map_shared_page(const std::string& path, unsigned mode);

  int fd_ = -1;
  bool writable_ = false;
  std::uint64_t* counter_ = nullptr;  // mapped first page, or nullptr
  std::optional<WriteTurns> turns_;   // with a writable mapped page
  // This process's open lock files, for the fork handler: an intrusive
  // list, so that no object with a destructor is involved.
  LockFile* next_open_ = nullptr;
  LockFile* prev_open_ = nullptr;
  friend class OpenInProcess<LockFile>;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_LOCK_FILE_H_
