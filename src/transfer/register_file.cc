// The import register in the file "blz.bbk".
//
// The file is "BLZBBK1\n" followed by entries of 163 bytes: the state (1),
// the Datensatznummer (6), the record (155) and a line feed. apply()
// appends entries; the last entry of a Datensatznummer counts, one of state
// kRemoved drops it. A last entry cut short (the import was killed while
// appending) is cut off when the file is next loaded, so that later entries
// start on an entry's boundary again. save() makes the file durable and,
// when it holds entries that no longer count, writes the compacted file
// under a temporary name and renames it over the old one.
//
// Only an index is kept in memory: where in the file the entry of each
// Datensatznummer lies. Entries are read from the file when asked for.
//
// Every file of the register is opened without following a symbolic link
// (one planted under its name would make an import write into, or create,
// the file it points to) and without waiting (a FIFO would block), and
// created with mode 0666 less the umask; one that is no regular file or
// has a second name (a hard link to someone else's file) is refused.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/isam/file_refusal.h"
#include "shared/digits.h"
#include "transfer/import_register.h"
#include "transfer/record_ids.h"

namespace blz::transfer {
namespace {

constexpr std::string_view kMagic = "BLZBBK1\n";
constexpr std::size_t kEntryBytes = 1 + 6 + directory::kBankRecordLength + 1;
constexpr std::size_t kBlockEntries = 4096;  // entries per read while scanning
constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

std::string joined(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string link_refused(const std::string& path) {
  return "Die Datei " + path +
         " ist ein symbolischer Verweis und wird nicht ge\xc3\xb6"
         "ffnet.";
}

// The German sentence for a failed operation on `path` that `verb`
// describes ("anlegen", "lesen", "schreiben", "fortschreiben").
std::string failure(const std::string& path, const char* verb) {
  if (errno == ELOOP) return link_refused(path);
  return "Die Datei " + path + " l\xc3\xa4sst sich nicht " + verb + ": " +
         std::strerror(errno) + ".";
}

// "" when the open file `fd` at `path` may be used; else why not.
std::string refused(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return failure(path, "lesen");
  const isam::Refusal r = isam::refusal_of(st, true);
  if (r == isam::Refusal::kNone) return {};
  return "Die Datei " + path + ": " + isam::refusal_text(path, r) + ".";
}

std::string not_a_register(const std::string& path) {
  return "Die Datei " + path + " ist kein Import-Verzeichnis.";
}

std::uint64_t entry_offset(std::uint64_t n) {
  return kMagic.size() + n * kEntryBytes;
}

void encode(const RegisterEntry& e, char* out) {
  out[0] = static_cast<char>(e.state);
  std::memcpy(out + 1, e.record_id.data(), 6);
  std::memcpy(out + 7, e.record.bytes(), directory::kBankRecordLength);
  out[kEntryBytes - 1] = '\n';
}

// False when the bytes are not an entry.
bool decode(const char* in, RegisterEntry& e) {
  const auto state = static_cast<RegisterState>(in[0]);
  if (state != RegisterState::kImported &&
      state != RegisterState::kDeletedByHand &&
      state != RegisterState::kRemoved) {
    return false;
  }
  if (!all_digits(in + 1, 6) || in[kEntryBytes - 1] != '\n') return false;
  e.state = state;
  e.record_id = std::string_view(in + 1, 6);
  std::memcpy(e.record.bytes(), in + 7, directory::kBankRecordLength);
  return true;
}

std::uint32_t id_of(const char* entry) {
  return static_cast<std::uint32_t>(digits_value(entry + 1, 6));
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Reads `size` bytes at `offset`; false on an error or an early end.
bool read_all(int fd, char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= std::size_t(n);
    offset += std::uint64_t(n);
  }
  return true;
}

class RegisterFile final : public ImportRegister {
 public:
  explicit RegisterFile(const std::string& folder)
      : path_(joined(folder, "blz.bbk")), temp_path_(path_ + ".neu") {}
  ~RegisterFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  bool lock(std::string& error) override;
  bool load(std::string& error) override;
  bool for_each(const std::function<void(const RegisterEntry&)>& visit,
                std::string& error) override;
  Lookup find(std::uint32_t record_id, RegisterEntry& entry) override;
  bool apply(const std::vector<Text<6>>& drops,
             const std::vector<RegisterEntry>& puts) override;
  bool save(std::string& error) override;
  const std::string& error() const override { return error_; }

 private:
  // Calls visit(n, bytes) for every entry n of the file, in file order.
  template <typename Visit>
  bool scan(Visit&& visit);
  // Reads the magic; cuts off a torn start or last entry.
  bool check_size(std::string& error);
  // False on failure; `refusal` then says why when the file is refused.
  bool open_for_append(std::string& refusal);
  bool compact(std::string& error);

  std::string path_;
  std::string temp_path_;
  int lock_fd_ = -1;
  int fd_ = -1;                  // reading and appending; -1: no file yet
  std::uint64_t count_ = 0;      // entries in the file
  std::uint64_t live_ = 0;       // of them, the ones that count
  bool broken_ = false;          // an append failed: the file may end torn
  IdTable<std::uint32_t> slot_;  // entry number + 1 per Datensatznummer
  std::string encoded_;          // the entries of an apply(), its room kept
  std::string error_;
};

bool RegisterFile::lock(std::string& error) {
  const std::string lock_path = path_ + ".lck";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | kNoFollow, 0666);
  if (lock_fd_ < 0) {
    error = errno == ELOOP ? link_refused(lock_path)
                           : "Die Sperrdatei " + lock_path +
                                 " l\xc3\xa4sst sich nicht anlegen: " +
                                 std::strerror(errno) + ".";
    return false;
  }
  if (error = refused(lock_fd_, lock_path); !error.empty()) return false;
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "In diesem Verzeichnis l\xc3\xa4uft schon ein Import.";
    return false;
  }
  // The temporary file is replaced, never followed, when it is written; a
  // link in its place is refused now, before anything is written.
  struct stat st;
  if (::lstat(temp_path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    error = link_refused(temp_path_);
    return false;
  }
  return true;
}

bool RegisterFile::load(std::string& error) {
  slot_.clear();
  count_ = live_ = 0;
  fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | kNoFollow);
  if (fd_ < 0) {
    if (errno == ENOENT) return true;  // no register yet
    error = failure(path_, "lesen");
    return false;
  }
  if (error = refused(fd_, path_); !error.empty()) return false;
  if (!check_size(error)) return false;
  bool valid = true;
  const bool read = scan([&](std::uint64_t n, const char* bytes) {
    RegisterEntry e;
    if (!valid || !decode(bytes, e)) {
      valid = false;
      return;
    }
    std::uint32_t& slot = slot_[id_of(bytes)];
    if (e.state == RegisterState::kRemoved) {
      if (slot != 0) --live_;
      slot = 0;
    } else {
      if (slot == 0) ++live_;
      slot = static_cast<std::uint32_t>(n + 1);
    }
  });
  if (!read) error = failure(path_, "lesen");
  if (read && !valid) error = not_a_register(path_);
  return read && valid;
}

bool RegisterFile::check_size(std::string& error) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error = failure(path_, "lesen");
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  char magic[kMagic.size()];
  const std::size_t head = size < kMagic.size() ? size : kMagic.size();
  if (!read_all(fd_, magic, head, 0)) {
    error = failure(path_, "lesen");
    return false;
  }
  if (std::string_view(magic, head) != kMagic.substr(0, head)) {
    error = not_a_register(path_);
    return false;
  }
  // Killed while the file was begun or an entry appended: what is torn off
  // was never part of the register.
  count_ = size < kMagic.size() ? 0 : (size - kMagic.size()) / kEntryBytes;
  const std::uint64_t whole = size < kMagic.size() ? 0 : entry_offset(count_);
  if (whole != size && ::ftruncate(fd_, static_cast<off_t>(whole)) != 0) {
    error = failure(path_, "schreiben");
    return false;
  }
  return true;
}

template <typename Visit>
bool RegisterFile::scan(Visit&& visit) {
  if (fd_ < 0) return true;
  std::string block(kBlockEntries * kEntryBytes, '\0');
  for (std::uint64_t n = 0; n < count_;) {
    const std::uint64_t entries =
        std::min<std::uint64_t>(kBlockEntries, count_ - n);
    if (!read_all(fd_, block.data(), entries * kEntryBytes, entry_offset(n))) {
      return false;
    }
    for (std::uint64_t i = 0; i < entries; ++i, ++n) {
      visit(n, block.data() + i * kEntryBytes);
    }
  }
  return true;
}

bool RegisterFile::for_each(
    const std::function<void(const RegisterEntry&)>& visit,
    std::string& error) {
  RegisterEntry e;
  const bool read = scan([&](std::uint64_t n, const char* bytes) {
    if (slot_[id_of(bytes)] == n + 1 && decode(bytes, e)) visit(e);
  });
  if (!read) error = failure(path_, "lesen");
  return read;
}

ImportRegister::Lookup RegisterFile::find(std::uint32_t record_id,
                                          RegisterEntry& entry) {
  const std::uint32_t slot = slot_[record_id];
  if (slot == 0) return Lookup::kMissing;
  char bytes[kEntryBytes];
  if (!read_all(fd_, bytes, kEntryBytes, entry_offset(slot - 1))) {
    error_ = failure(path_, "lesen");
    return Lookup::kFailed;
  }
  if (!decode(bytes, entry)) {
    error_ = not_a_register(path_);
    return Lookup::kFailed;
  }
  return Lookup::kFound;
}

bool RegisterFile::open_for_append(std::string& refusal) {
  if (fd_ >= 0) return true;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | kNoFollow, 0666);
  if (fd_ < 0) return false;
  if (refusal = refused(fd_, path_); !refusal.empty()) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  return st.st_size != 0 || write_all(fd_, kMagic.data(), kMagic.size());
}

bool RegisterFile::apply(const std::vector<Text<6>>& drops,
                         const std::vector<RegisterEntry>& puts) {
  if (broken_) return false;
  std::string& encoded = encoded_;
  encoded.clear();
  encoded.reserve((drops.size() + puts.size()) * kEntryBytes);
  char buffer[kEntryBytes];
  std::vector<std::uint32_t> dropped;
  for (const Text<6>& id : drops) {
    RegisterEntry removed;
    switch (find(record_id_number(id), removed)) {
      case Lookup::kMissing: continue;
      case Lookup::kFailed: return false;
      case Lookup::kFound: break;
    }
    removed.state = RegisterState::kRemoved;
    encode(removed, buffer);
    encoded.append(buffer, kEntryBytes);
    dropped.push_back(record_id_number(id));
  }
  for (const RegisterEntry& e : puts) {
    encode(e, buffer);
    encoded.append(buffer, kEntryBytes);
  }
  if (encoded.empty()) return true;
  std::string refusal;
  if (!open_for_append(refusal) ||
      !write_all(fd_, encoded.data(), encoded.size())) {
    error_ = refusal.empty() ? failure(path_, "fortschreiben") : refusal;
    broken_ = true;
    return false;
  }
  for (std::uint32_t id : dropped) {
    slot_[id] = 0;
    --live_;
    ++count_;
  }
  for (const RegisterEntry& e : puts) {
    std::uint32_t& slot = slot_[record_id_number(e.record_id)];
    if (slot == 0) ++live_;
    slot = static_cast<std::uint32_t>(++count_);
  }
  return true;
}

bool RegisterFile::save(std::string& error) {
  if (broken_) {
    error = error_;
    return false;
  }
  if (fd_ < 0) return true;  // nothing was ever written
  bool ok = live_ == count_ ? ::fdatasync(fd_) == 0 : compact(error);
  if (!ok && error.empty()) error = failure(path_, "schreiben");
  ::close(fd_);
  fd_ = -1;
  return ok;
}

bool RegisterFile::compact(std::string& error) {
  if (::unlink(temp_path_.c_str()) != 0 && errno != ENOENT) {
    error = failure(temp_path_, "schreiben");
    return false;
  }
  const int out =
      ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollow, 0666);
  if (out < 0) {
    error = failure(temp_path_, "anlegen");
    return false;
  }
  std::string bytes(kMagic);
  bool written = true;
  const bool read = scan([&](std::uint64_t n, const char* entry) {
    if (slot_[id_of(entry)] != n + 1) return;
    bytes.append(entry, kEntryBytes);
    if (bytes.size() >= kBlockEntries * kEntryBytes) {
      written = written && write_all(out, bytes.data(), bytes.size());
      bytes.clear();
    }
  });
  written = written && write_all(out, bytes.data(), bytes.size()) &&
            ::fsync(out) == 0;
  written = (::close(out) == 0) && written;
  if (read && written && std::rename(temp_path_.c_str(), path_.c_str()) == 0) {
    return true;
  }
  error = read ? failure(path_, "schreiben") : failure(path_, "lesen");
  ::unlink(temp_path_.c_str());
  return false;
}

}  // namespace

std::unique_ptr<ImportRegister> open_register_file(const std::string& folder) {
  return std::make_unique<RegisterFile>(folder);
}

}  // namespace blz::transfer
