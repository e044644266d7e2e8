#include "platform/isam/lock_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/isam/file_refusal.h"

namespace blz::isam {
namespace {

constexpr off_t kOpenLockByte = 8;
constexpr off_t kWriteTurnByte = 9;
// In the shared page: the next number to draw and the number now served.
constexpr std::size_t kNextTurn = 64;
constexpr std::size_t kServingTurn = 68;
constexpr std::uint64_t kRecordLockBase = std::uint64_t{1} << 20;
// Prime keys of up to 18 decimal digits (record numbers) lock the byte of
// their value; every other key a byte chosen by its hash above them.
constexpr std::size_t kMostNumberedDigits = 18;
constexpr std::uint64_t kNumberedSpan = 1'000'000'000'000'000'000ULL;  // 10^18
constexpr std::uint64_t kHashedBase = kRecordLockBase + kNumberedSpan;
constexpr std::uint64_t kHashedSpan = std::uint64_t{1} << 61;
constexpr off_t kCounterPage = 4096;

// F_OFD_SETLK on [start, start+len); len 0 means to the end of all offsets.
int set_lock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;  // required for OFD locks
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

// This process's lock files, closed in a forked child.
using OpenLockFiles = OpenInProcess<LockFile>;

LockFile::~LockFile() { close(); }

LockFile::OpenResult LockFile::open(const std::string& database_path,
                                    unsigned mode, bool writable,
                                    bool exclusive) {
  close();
  const std::string path = database_path + ".lck";
  if (refusal_of_path(path, true) != Refusal::kNone)
    return OpenResult::kRefused;
  int fd = ::open(path.c_str(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                  static_cast<mode_t>(mode));
  if (fd < 0 && errno == ELOOP) return OpenResult::kSymlink;
  const bool fd_writable = fd >= 0;
  if (fd < 0 && !writable) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ELOOP) return OpenResult::kSymlink;
      return (errno == ENOENT || errno == EACCES || errno == EROFS)
                 ? OpenResult::kOk  // input without a lock file
                 : OpenResult::kError;
    }
  }
  if (fd < 0) return OpenResult::kNoAccess;
  // What was opened, whatever was put under the name since it was looked at.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || refusal_of(opened, true) != Refusal::kNone) {
    ::close(fd);
    return OpenResult::kRefused;
  }

  // A read-only lock file can only carry read locks: an exclusive open
  // through it is impossible.
  if (exclusive && !fd_writable) {
    ::close(fd);
    return OpenResult::kNoAccess;
  }
  int err = set_lock(fd, exclusive ? F_WRLCK : F_RDLCK, kOpenLockByte, 1);
  if (err != 0) {
    ::close(fd);
    return (err == EAGAIN || err == EACCES) ? OpenResult::kHeldByOther
                                            : OpenResult::kError;
  }
  fd_ = fd;
  writable_ = fd_writable;
  map_shared_page(path, mode);
  OpenLockFiles::add(this);
  return OpenResult::kOk;
}

void LockFile::map_shared_page(const std::string& path, unsigned mode) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return;
  // A lock file just made gets the database's mode whatever the umask, as
  // SQLite gives its journals.
  if (st.st_size == 0 && writable_ && (st.st_mode & 0777) != mode &&
      st.st_uid == geteuid()) {
    fchmod(fd_, static_cast<mode_t>(mode));
  }
  if (writable_) {
    // The page's blocks are allocated for real before it is mapped (a
    // page grown sparse, touched on a full disk, ends the process with
    // SIGBUS); growing never shrinks what another process grew already.
    // Where they cannot be had (a full disk, a quota), the file is used
    // without its shared page: reading works as ever, and a write fails
    // with the disk's own answer.
    if (posix_fallocate(fd_, 0, kCounterPage) != 0) return;
    st.st_size = std::max<off_t>(st.st_size, kCounterPage);
  }
  if (st.st_size < kCounterPage) return;
  // Mapped through an open of its own: a mapping holds on to the open file
  // description it was made from, and the one that carries the locks must
  // die with its last descriptor (also in forked children, which inherit
  // mappings). It must be the same file as fd_, whatever happened to the
  // name meanwhile.
  int mfd = ::open(path.c_str(),
                   (writable_ ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (mfd < 0) return;
  struct stat mst {};
  void* p = MAP_FAILED;
  if (fstat(mfd, &mst) == 0 && mst.st_dev == st.st_dev &&
      mst.st_ino == st.st_ino) {
    p = mmap(nullptr, kCounterPage, PROT_READ | (writable_ ? PROT_WRITE : 0),
             MAP_SHARED, mfd, 0);
  }
  ::close(mfd);
  if (p == MAP_FAILED) return;
  counter_ = static_cast<std::uint64_t*>(p);
  if (writable_) {
    char* page = static_cast<char*>(p);
    turns_.emplace(
        fd_, kWriteTurnByte,
        reinterpret_cast<std::atomic<std::uint32_t>*>(page + kNextTurn),
        reinterpret_cast<std::atomic<std::uint32_t>*>(page + kServingTurn));
  }
}

void LockFile::close() {
  if (turns_) {
    turns_->give_back();
    turns_.reset();
  }
  if (counter_ != nullptr) {
    munmap(counter_, kCounterPage);
    counter_ = nullptr;
  }
  if (fd_ >= 0) {
    OpenLockFiles::remove(this);
    ::close(fd_);
    fd_ = -1;
  }
  writable_ = false;
}

void LockFile::abandon_after_fork() {
  turns_.reset();  // the parent's: never given back from here
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

std::uint64_t LockFile::lock_offset(std::string_view prime_key) {
  // A record number locks the byte of its value, so that the locks of
  // neighbouring records lie side by side: the kernel keeps the locks of
  // one open on adjacent bytes as one range, and an import that locks tens
  // of thousands of records costs a few ranges instead of a list that every
  // further lock has to walk.
  if (!prime_key.empty() && prime_key.size() <= kMostNumberedDigits &&
      std::all_of(prime_key.begin(), prime_key.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint64_t value = 0;
    for (char c : prime_key)
      value = value * 10 + static_cast<unsigned>(c - '0');
    return kRecordLockBase + value;
  }
  // FNV-1a, then a splitmix finaliser to spread short, similar keys.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : prime_key) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return kHashedBase + (h % kHashedSpan);
}

LockFile::Result LockFile::lock(std::string_view prime_key) {
  if (!available()) return Result::kFailed;
  int err =
      set_lock(fd_, F_WRLCK, static_cast<off_t>(lock_offset(prime_key)), 1);
  if (err == EAGAIN || err == EACCES) return Result::kHeldByOther;
  return err == 0 ? Result::kOk : Result::kFailed;
}

void LockFile::unlock(std::string_view prime_key) {
  if (fd_ < 0) return;
  set_lock(fd_, F_UNLCK, static_cast<off_t>(lock_offset(prime_key)), 1);
}

void LockFile::unlock_all() {
  if (fd_ < 0) return;
  set_lock(fd_, F_UNLCK, static_cast<off_t>(kRecordLockBase), 0);
}

std::uint64_t LockFile::changes() const {
  if (counter_ == nullptr) return 0;
  return std::atomic_ref<std::uint64_t>(*counter_).load(
      std::memory_order_acquire);
}

void LockFile::note_change() {
  if (counter_ == nullptr || !writable_) return;
  std::atomic_ref<std::uint64_t>(*counter_).fetch_add(
      1, std::memory_order_acq_rel);
}

bool LockFile::take_write_turn() { return !turns_ || turns_->take(); }

void LockFile::end_write_turn() {
  if (turns_) turns_->give_back();
}

void LockFile::wait_while_busy() {
  if (turns_ && !turns_->holding()) {
    turns_->wait_for_next(std::chrono::milliseconds(10));
  } else {
    timespec pause{0, 100'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace blz::isam
