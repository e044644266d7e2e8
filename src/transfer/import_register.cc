/*
 * Keeps the register in memory as a map from record id to entry, and on disk as a magic line
 * followed by entries of fixed size. load() replays the file from front to back, so a later entry
 * for an id replaces an earlier one and a removal erases it. put(), drop() and apply() change the
 * map first, then append to the file through one descriptor opened at the first append. save()
 * writes the file anew from the map, which leaves out removals and replaced entries.
 */
#include "transfer/import_register.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace blz::transfer {
namespace {

constexpr std::string_view kMagic = "BLZBBK1\n";
// State byte, record id, record, newline. encode() and load() both use the offsets 0, 1 and 7, so
// a change here must be made in both and no longer fits files already written.
constexpr std::size_t kEntryBytes = 1 + 6 + directory::kBankRecordLength + 1;

std::string joined(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void encode(const RegisterEntry& e, char* out) {
  out[0] = static_cast<char>(e.state);
  std::memcpy(out + 1, e.record_id.data(), 6);
  std::memcpy(out + 7, e.record.bytes(), directory::kBankRecordLength);
  out[kEntryBytes - 1] = '\n';
}

// The files of the register are never created or written through a
// symbolic link (someone may have planted one to make the import overwrite
// another file).
std::string link_refused(const char* what, const std::string& path) {
  return std::string(what) + " " + path +
         " ist ein symbolischer Verweis und wird aus Sicherheitsgr\xc3\xbcnden "
         "nicht benutzt.";
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write() may take fewer bytes than asked, so the loop goes on with the rest; a call
    // interrupted by a signal is repeated.
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace

ImportRegister::ImportRegister(const std::string& folder)
    : path_(joined(folder, "blz.bbk")) {}

ImportRegister::~ImportRegister() {
  if (log_fd_ >= 0) ::close(log_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool ImportRegister::lock(std::string& error) {
  const std::string lock_path = path_ + ".lck";
  // The descriptor stays open because closing it gives up the lock; O_CLOEXEC keeps a program
  // started meanwhile from inheriting it.
  lock_fd_ = ::open(lock_path.c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (lock_fd_ < 0 && errno == ELOOP) {
    error = link_refused("Die Sperrdatei", lock_path);
    return false;
  }
  if (lock_fd_ < 0) {
    error = "Die Sperrdatei " + lock_path +
            " l\xc3\xa4sst sich nicht anlegen: " + std::strerror(errno) + ".";
    return false;
  }
  // LOCK_NB makes a second import fail at once instead of waiting for the first.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "In diesem Verzeichnis l\xc3\xa4uft schon ein Import.";
    return false;
  }
  return true;
}

bool ImportRegister::load(std::string& error) {
  entries_.clear();
  struct stat st;
  // lstat() looks at the link itself, whereas the stream below would follow it.
  if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    error = link_refused("Die Datei", path_);
    return false;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) return true;  // no register yet
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  // A file shorter than the magic, even an empty one, is refused too, as substr() then gives fewer
  // bytes.
  if (bytes.substr(0, kMagic.size()) != kMagic) {
    error = "Die Datei " + path_ + " ist kein Import-Verzeichnis.";
    return false;
  }
  // A torn last entry (the import was broken off while appending) is
  // ignored: its record was written, the entry was not.
  for (std::size_t pos = kMagic.size(); pos + kEntryBytes <= bytes.size();
       pos += kEntryBytes) {
    RegisterEntry e;
    e.state = static_cast<RegisterState>(bytes[pos]);
    e.record_id = std::string_view(bytes).substr(pos + 1, 6);
    std::memcpy(e.record.bytes(), bytes.data() + pos + 7,
                directory::kBankRecordLength);
    // An 'I' entry followed by a '-' entry for the same id leaves nothing in the map.
    if (e.state == RegisterState::kRemoved) {
      entries_.erase(e.record_id.str());
    } else {
      entries_[e.record_id.str()] = e;
    }
  }
  return true;
}

bool ImportRegister::append(const RegisterEntry& entry) {
  char buffer[kEntryBytes];
  encode(entry, buffer);
  return append(std::string(buffer, kEntryBytes));
}

bool ImportRegister::append(const std::string& encoded) {
  if (log_fd_ < 0) {
    log_fd_ =
        ::open(path_.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (log_fd_ < 0) return false;
    struct stat st;
    // Only a file that is still empty gets the magic; otherwise the entries go straight to its
    // end.
    if (::fstat(log_fd_, &st) == 0 && st.st_size == 0 &&
        !write_all(log_fd_, kMagic.data(), kMagic.size())) {
      return false;
    }
  }
  return write_all(log_fd_, encoded.data(), encoded.size());
}

bool ImportRegister::put(const RegisterEntry& entry) {
  entries_[entry.record_id.str()] = entry;
  return append(entry);
}

bool ImportRegister::drop(const Text<6>& record_id) {
  auto it = entries_.find(record_id.str());
  if (it == entries_.end()) return true;
  // The removal carries the old record along, so that it has the same length as other entries.
  RegisterEntry removed = it->second;
  removed.state = RegisterState::kRemoved;
  entries_.erase(it);
  return append(removed);
}

bool ImportRegister::apply(const std::vector<Text<6>>& drops,
                           const std::vector<RegisterEntry>& puts) {
  std::string encoded;
  encoded.reserve((drops.size() + puts.size()) * kEntryBytes);
  char buffer[kEntryBytes];
  // Drops come before puts, so an id in both lists ends up with the put entry, in the map and when
  // the file is replayed.
  for (const Text<6>& id : drops) {
    auto it = entries_.find(id.str());
    if (it == entries_.end()) continue;
    RegisterEntry removed = it->second;
    removed.state = RegisterState::kRemoved;
    entries_.erase(it);
    encode(removed, buffer);
    encoded.append(buffer, kEntryBytes);
  }
  for (const RegisterEntry& e : puts) {
    entries_.insert_or_assign(e.record_id.str(), e);
    encode(e, buffer);
    encoded.append(buffer, kEntryBytes);
  }
  // With nothing encoded the file is not even opened, so none is created.
  return encoded.empty() || append(encoded);
}

bool ImportRegister::save(std::string& error) {
  const std::string temp = path_ + ".neu";
  // The temporary name is the import's own: whatever is there goes first.
  ::unlink(temp.c_str());
  // O_EXCL makes the open fail if the name has been taken again since the unlink.
  int fd = ::open(temp.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  std::string bytes(kMagic);
  bytes.reserve(kMagic.size() + entries_.size() * kEntryBytes);
  char buffer[kEntryBytes];
  for (const auto& [id, e] : entries_) {
    encode(e, buffer);
    bytes.append(buffer, kEntryBytes);
  }
  // The bytes must be on disk before the rename puts them in place of the old file; until then the
  // old register stays as it was.
  ok = ok && write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    error = "Die Datei " + path_ +
            " l\xc3\xa4sst sich nicht schreiben: " + std::strerror(errno) + ".";
    ::unlink(temp.c_str());
    return false;
  }
  // The descriptor still refers to the file just replaced, so further appends would be lost with
  // it. Closing it makes the next append() open the new file by name.
  if (log_fd_ >= 0) {
    ::close(log_fd_);
    log_fd_ = -1;
  }
  return true;
}

}  // namespace blz::transfer
