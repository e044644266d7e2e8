#include "platform/isam/sqlite/sqlite_engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/isam/file_refusal.h"
#include "platform/isam/lock_file.h"
#include "platform/isam/sqlite/sqlite_load.h"
#include "platform/isam/sqlite/sqlite_part.h"
#include "platform/isam/sqlite/sqlite_rows_insert.h"
#include "platform/isam/sqlite/sqlite_schema.h"
#include "platform/isam/sqlite/sqlite_search.h"
#include "platform/isam/sqlite/sqlite_statement.h"
#include "platform/isam/sqlite/sqlite_steps.h"

namespace blz::isam {
namespace {

// How long an operation waits while SQLite finds the file busy. Writers of
// this service take turns first (write_turns.h), so SQLite finds it busy
// only for a reader while a commit is written (rollback journal only), for
// the writer in turn while readers finish, and for changes by programs
// that do not take turns.
constexpr std::chrono::seconds kBusyTimeout{5};
// Plain reads into a bounded page cache, no memory map: a scan through the
// whole file would otherwise keep every page it touched mapped into the
// process, so that its resident size grew with the file (219 MB after a
// BIC search over a million banks). The map saves the copy out of the
// operating system's cache, about 15 % of such a scan, and nothing
// measurable on a page key.
constexpr const char* kCachePragmas =
    "PRAGMA mmap_size=0; PRAGMA cache_size=-2048";

// The files kept beside a database: SQLite's and the lock file, each looked
// at before a missing database is made, so that a refused one leaves
// nothing behind.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm",
                                              ".lck"};

// `path` with its folder given as the folder's real path (no symbolic links
// in it); `path` itself when the folder cannot be resolved.
std::string in_real_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  std::free(real);
  if (result.back() != '/') result += '/';
  return result + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// True when `path` lies on a file system mounted read-only.
bool on_read_only_medium(const std::string& path) {
  struct statvfs fs {};
  return ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// The folder of `path` ("." for a bare name), ending in '/' otherwise.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// True when this user cannot make files in the folder of `path` and no
// write-ahead log with anything in it lies beside it: a file in WAL mode
// there is one whole file (its last writer has closed it, or was closing
// it: a log of no bytes holds nothing), but its shared-memory file cannot
// be made, so it is only readable as an unchangeable one.
bool log_holds_nothing(const std::string& path);
bool closed_in_unwritable_folder(const std::string& path) {
  return ::access(folder_of(path).c_str(), W_OK) != 0 &&
         log_holds_nothing(path);
}

// True when the write-ahead log beside `path` holds nothing: there is none,
// or one of no bytes (its last user was closing it).
bool log_holds_nothing(const std::string& path) {
  struct stat st {};
  if (::lstat((path + "-wal").c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_size == 0;
}

// The cause of a failure the system reported (errno), in German words;
// empty for one that is not about the medium.
std::string cause_of_errno(int err) {
  switch (err) {
    case ENOSPC: return "Speicherplatz voll";
    case EDQUOT:
      return "Speicherplatz voll (Kontingent ersch\xc3\xb6pft)";
    case EFBIG:
      return "Dateigr\xc3\xb6\xc3\x9f"
             "e begrenzt";
    case EIO: return "Ein-/Ausgabefehler";
    default: return {};
  }
}

// The cause of a failed SQLite result, from the system's error where
// SQLite kept it, else from `os_error` (errno just after the failure);
// empty for a failure that is not about the file.
std::string cause_of(sqlite3* db, int rc, int os_error) {
  const int primary = rc & 0xff;
  if (primary == SQLITE_CORRUPT || rc == SQLITE_IOERR_SHORT_READ) {
    return "Datei besch\xc3\xa4"
           "digt";
  }
  if (primary != SQLITE_FULL && primary != SQLITE_IOERR) return {};
  const int system = db != nullptr ? sqlite3_system_errno(db) : 0;
  std::string cause = cause_of_errno(system != 0 ? system : os_error);
  if (!cause.empty()) return cause;
  return primary == SQLITE_FULL ? "Speicherplatz voll" : "Ein-/Ausgabefehler";
}

// The bytes of a new database file with the tables of `d`, as SQLite would
// write them; `wal`: its header marks the write-ahead log, as the files of
// SQLite's WAL mode do (bytes 18 and 19 of the header, 2).
bool new_database_bytes(const FileDescription& d, bool wal,
                        std::string* bytes) {
  sqlite3* memory = nullptr;
  bool ok = sqlite3_open_v2(":memory:", &memory,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(memory, create_schema_sql(d).c_str(), nullptr,
                         nullptr, nullptr) == SQLITE_OK;
  sqlite3_int64 size = 0;
  unsigned char* data =
      ok ? sqlite3_serialize(memory, "main", &size, 0) : nullptr;
  ok = data != nullptr && size >= 100;
  if (ok) {
    bytes->assign(reinterpret_cast<const char*>(data),
                  static_cast<std::size_t>(size));
    if (wal) (*bytes)[18] = (*bytes)[19] = 2;
  }
  sqlite3_free(data);
  sqlite3_close(memory);
  return ok;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The URI that opens `path` as a file nobody changes.
std::string immutable_uri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?immutable=1";
}

// The outcome of an SQLite result that is not success.
Outcome outcome_of(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      return (rc == SQLITE_CONSTRAINT_PRIMARYKEY ||
              rc == SQLITE_CONSTRAINT_UNIQUE)
                 ? Outcome::kDuplicate
                 : Outcome::kBadRecord;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return Outcome::kNoPermission;
    case SQLITE_NOTADB: return Outcome::kNotOurFile;
    case SQLITE_CORRUPT: return Outcome::kDamaged;
    default:
      if (rc == SQLITE_IOERR_SHORT_READ) return Outcome::kDamaged;  // cut short
      return Outcome::kFailed;  // includes SQLITE_BUSY after the timeout
  }
}

Outcome outcome_of(LockFile::OpenResult r) {
  switch (r) {
    case LockFile::OpenResult::kOk: return Outcome::kOk;
    case LockFile::OpenResult::kHeldByOther: return Outcome::kHeldByOther;
    case LockFile::OpenResult::kNoAccess: return Outcome::kNoPermission;
    case LockFile::OpenResult::kSymlink:
    case LockFile::OpenResult::kRefused: return Outcome::kSymlink;
    case LockFile::OpenResult::kError: break;
  }
  return Outcome::kFailed;
}


class SqliteEngine : public Engine, public SqliteHost {
 public:
  SqliteEngine(std::string path, FileDescription description)
      : path_(std::move(path)),
        desc_(description),
        rows_insert_("records", description.alternate_key.has_value()) {}
  ~SqliteEngine() override { close(); }

  Outcome open(const OpenRequest& request) override;
  void close() override;
  RecordLocks& locks() override { return locks_; }

  Outcome read(KeyRef key, std::string_view value,
               std::string* record) override;
  Outcome prime_key_of(std::string_view alternate, std::string* prime) override;
  Outcome scan(const ScanRequest& request, ScannedRecords* out,
               std::int64_t* version) override;
  std::optional<Outcome> find(const ScanRequest& request,
                              const RecordFilter& filter,
                              std::string* record) override;

  Outcome insert(std::string_view prime, std::string_view alternate,
                 std::string_view record) override;
  Outcome update(std::string_view prime, std::string_view alternate,
                 std::string_view record, bool* changed) override;
  Outcome erase(std::string_view prime, bool* changed) override;
  // Inside a group, runs of inserts go as statements of many rows
  // (sqlite_rows_insert.h).
  void change_each(const std::vector<EngineChange>& changes,
                   std::vector<Outcome>* outcomes,
                   std::vector<bool>* changed) override;

  Outcome begin_group() override;
  Outcome commit_group() override;
  void rollback_group() override;

  // A load (sqlite_load.h says how, and why it is safe).
  void begin_load() override;
  Outcome end_load() override;

  std::optional<std::int64_t> begin_view() override;
  void end_view() override;

  std::optional<std::uint64_t> shared_changes() const override {
    if (!locks_.has_change_count()) return std::nullopt;
    return locks_.changes();
  }
  std::int64_t data_version() override;
  std::string failure_text() const override { return failure_; }
  std::string refused_file() const override { return refused_; }
  std::string failure_cause() const override { return cause_; }
  Outcome check_integrity() override;
  Outcome remove_if_empty() override;
  std::optional<Outcome> make_key_index() override;
  std::optional<bool> has_key_index() override;
  std::optional<Outcome> drop_key_index() override;
  std::unique_ptr<Engine> part(const std::string& name,
                               const FileDescription& description) override {
    if (db_ == nullptr) return nullptr;
    return make_sqlite_part(*this, name, description);
  }

  // SqliteHost: what the parts use.
  sqlite3* connection() override { return db_; }
  bool writable() const override { return writable_; }
  bool in_group() const override { return in_group_; }
  int run_change(sqlite3_stmt* st, bool* changed) override;
  int run_script(const std::string& sql) override;
  void note_failure(int rc, std::string* text, std::string* cause) override {
    if (rc == stepped_rc_) {
      *text = stepped_failure_;
      *cause = stepped_cause_;
    } else {
      *text = db_ != nullptr ? sqlite3_errmsg(db_) : "";
      *cause = cause_of(db_, rc, errno);
    }
    stepped_rc_ = SQLITE_OK;
  }
  void part_opened(SqlitePart* part) override { parts_.push_back(part); }
  void part_closed(SqlitePart* part) override { std::erase(parts_, part); }

 private:
  // Runs st with value as its parameter: the first column of its row in
  // `*blob`, or kNotFound when there is none.
  Outcome blob_by(sqlite3_stmt* st, std::string_view value, std::string* blob);
  // The outcome of an SQLite result that is not success; keeps SQLite's
  // message.
  Outcome failed(int rc) {
    note_failure(rc, &failure_, &cause_);
    return outcome_of(rc);
  }
  // Keeps the words and the cause of a failed step at once, before a
  // rollback's calls can change what SQLite and the system say.
  void keep_step_failure(int rc) {
    stepped_rc_ = rc;
    stepped_failure_ = db_ != nullptr ? sqlite3_errmsg(db_) : "";
    stepped_cause_ = cause_of(db_, rc, errno);
  }

  // SQLite's busy handler: waits for the writer in turn, not blindly, so
  // that a reader gets in as soon as a commit is done.
  static int wait_while_busy(void* engine, int count);

  // Refuses a journal, write-ahead log, shared-memory or lock file that is
  // a symbolic link, has a second name or is no regular file.
  Outcome check_companions();
  // kSymlink for the file at `path`, which `refusal` says is not used.
  Outcome refuse(const std::string& path, Refusal refusal);
  // Finds the database file and leaves its state in `*st`; a missing one
  // that the request may create is made.
  Outcome find_file(const OpenRequest& request, struct stat* st);
  // Makes the missing database file, 0666 less the umask, with its tables
  // (and its journal mode): written whole under no name or a name of its
  // own, then linked in under its name, so that a file there is never
  // without them; another program's made meanwhile is taken as it is.
  Outcome create_file(const OpenRequest& request, struct stat* st);
  // Links the whole file `fd` (made by O_TMPFILE when `temp` is empty,
  // else at `temp`) in at path_: 0, or the errno; EEXIST when there is a
  // file there already.
  int link_in(int fd, const std::string& temp);
  // Opens the SQLite connection (`immutable`: for input of a file nobody
  // changes while it is open, or from a read-only medium); the SQLite
  // result.
  int connect(OpenMode mode, bool immutable);
  Outcome open_database(const OpenRequest& request);
  // Sets the journal; kOutput empties the file, open_or_create gives an
  // empty one its tables.
  Outcome prepare_for_writing(const OpenRequest& request, SchemaCheck check);
  // kOutput: the tables, new, in one transaction (`drop_old`: after
  // dropping those there are).
  int replace_tables(bool drop_old);
  Outcome set_journal(const OpenRequest& request);
  int prepare_statements(OpenMode mode);

  // Steps a statement that returns no rows: SQLITE_DONE or the extended
  // error.
  int step_done(sqlite3_stmt* st);
  // Runs `st` (bound already) inside BEGIN IMMEDIATE ... COMMIT, or inside
  // the open group. `*changed`: it changed a row.
  Outcome change(sqlite3_stmt* st, bool* changed) {
    const int rc = run_change(st, changed);
    return rc == SQLITE_DONE ? Outcome::kOk : failed(rc);
  }
  int run_in_group(sqlite3_stmt* st, bool* changed);
  void roll_back_if_open();

  std::string path_;
  FileDescription desc_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  LockFile locks_;
  std::vector<SqlitePart*> parts_;  // open, closed before db_

  // Statements, set at open and prepared at their first use. Index [key]
  // is 0 prime, 1 alternate.
  SqliteStatement read_by_[2];
  SqliteStatement prime_by_alternate_;
  SqliteStatement scan_[2][2][2];  // [key][direction][inclusive]
  SqliteStatement insert_;
  SqliteStatement update_;
  SqliteStatement erase_;
  SqliteStatement begin_;
  SqliteStatement commit_;
  SqliteStatement rollback_;
  SqliteStatement begin_read_;  // deferred: a read transaction
  SqliteStatement end_read_;
  SqliteStatement data_version_;
  SqliteSearch search_;
  SqliteRowsInsert rows_insert_;

  // The data version last read, and the shared change count just before.
  // While the count stands there, nothing was committed through this
  // service since, and a scan takes that version as its own instead of
  // asking for it: an older version than the records show makes the
  // read-ahead ask the engine sooner, never trust records longer.
  std::int64_t known_version_ = -1;
  std::uint64_t known_version_changes_ = 0;

  std::chrono::steady_clock::time_point busy_since_;
  std::string failure_;
  std::string refused_;  // the file the last open refused, if it did
  std::string cause_;
  // The last failed step's result, words and cause (keep_step_failure).
  int stepped_rc_ = SQLITE_OK;
  std::string stepped_failure_;
  std::string stepped_cause_;

  // The read view, if one is open; whether the file is in WAL mode (-1:
  // not known yet). Only a file in WAL mode keeps views: a read
  // transaction held there stops no writer.
  bool view_open_ = false;
  int wal_ = -1;

  // Whether the connection's copy of the schema is the one the open's check
  // read from the file (no script run since), and the shared change count
  // just before that read.
  bool schema_read_at_open_ = false;
  std::uint64_t changes_at_open_ = 0;
  // The copy of the schema is as the file holds it: read at the open, and
  // nobody changed the file through this service since.
  bool schema_as_opened() const {
    return schema_read_at_open_ && locks_.has_change_count() &&
           locks_.changes() == changes_at_open_;
  }
  // Whether the key index is in the connection's copy of the schema,
  // without reading the file.
  std::optional<bool> index_in_schema_copy();

  // The open change group, if any.
  bool in_group_ = false;
  bool group_lost_ = false;     // SQLite rolled its transaction back
  bool group_changed_ = false;  // a change of the group changed a row

  // The load, if one is on: its groups commit at synchronous=NORMAL, with
  // their statement journals in memory.
  bool load_ = false;
  bool load_unsynced_ = false;   // a group of it was committed since
  int load_checkpoint_was_ = -1;  // the checkpoint pages before it
  // The load's group is open so: as for every other change once it ends.
  void group_ended() {
    if (load_) set_load_group(db_, false);
  }
};

int SqliteEngine::wait_while_busy(void* engine, int count) {
  auto* e = static_cast<SqliteEngine*>(engine);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) e->busy_since_ = now;
  if (now - e->busy_since_ >= kBusyTimeout) return 0;
  e->locks_.wait_while_busy();
  return 1;
}

// --- opening -----------------------------------------------------------------

Outcome SqliteEngine::open(const OpenRequest& request) {
  const OpenMode m = request.mode;
  const bool writable = m != OpenMode::kInput;
  struct stat st {};
  const bool lock_file = request.sharing != Sharing::kWithoutLocks;
  failure_.clear();
  refused_.clear();
  if (!lock_file && writable) return Outcome::kNoPermission;
  Outcome o = find_file(request, &st);
  if (o != Outcome::kOk) return o;
  if (lock_file) {
    o = outcome_of(locks_.open(path_, st.st_mode & 0666, writable,
                               request.sharing == Sharing::kExclusive));
    if (o == Outcome::kSymlink) {
      const std::string lock_path = path_ + ".lck";
      const Refusal r = refusal_of_path(lock_path, true);
      return refuse(lock_path, r == Refusal::kNone ? Refusal::kLink : r);
    }
    if (o != Outcome::kOk) return o;
  }

  // Opening for writing may change the file (its tables, its journal): in
  // turn with the other writers.
  if (writable && !locks_.take_write_turn()) {
    close();
    return Outcome::kFailed;
  }
  o = open_database(request);
  if (writable) locks_.end_write_turn();
  writable_ = writable;
  if (o == Outcome::kOk) {
    int rc = prepare_statements(m);
    if (rc == SQLITE_OK) rc = search_.attach(db_, desc_);
    if (rc != SQLITE_OK) o = failed(rc);
  }
  if (o != Outcome::kOk) close();
  return o;
}

Outcome SqliteEngine::find_file(const OpenRequest& request, struct stat* st) {
  const OpenMode m = request.mode;
  const bool writable = m != OpenMode::kInput;
  bool exists = ::lstat(path_.c_str(), st) == 0;
  if (!exists && errno != ENOENT) return Outcome::kNoPermission;
  if (exists && S_ISLNK(st->st_mode)) {
    // Read through, as nothing is written there; never written through.
    // A link that leads nowhere readable is told as the link it is, not as
    // whatever it points to.
    if (writable || ::stat(path_.c_str(), st) != 0 || !S_ISREG(st->st_mode) ||
        ::access(path_.c_str(), R_OK) != 0) {
      return refuse(path_, Refusal::kLink);
    }
  }
  if (!exists && m != OpenMode::kOutput && !request.create) {
    return Outcome::kMissing;
  }
  // A file of several names is only read: reading changes nothing.
  if (exists) {
    if (const Refusal r = refusal_of(*st, writable); r != Refusal::kNone)
      return refuse(path_, r);
  }
  if (exists && writable && ::access(path_.c_str(), W_OK) != 0) {
    return Outcome::kNoPermission;
  }
  // Readers too: SQLite reads a journal or write-ahead log it finds, and
  // writes the shared-memory file. Not a file opened without locks: SQLite
  // reads it as unchangeable, the file alone (no journal, log, shared
  // memory or lock file is opened beside it).
  if (request.sharing != Sharing::kWithoutLocks) {
    const Outcome o = check_companions();
    if (o != Outcome::kOk) return o;
  }
  return exists ? Outcome::kOk : create_file(request, st);
}

Outcome SqliteEngine::check_companions() {
  for (const char* suffix : kCompanionSuffixes) {
    const std::string path = path_ + suffix;
    if (const Refusal r = refusal_of_path(path, true); r != Refusal::kNone)
      return refuse(path, r);
  }
  return Outcome::kOk;
}

Outcome SqliteEngine::refuse(const std::string& path, Refusal refusal) {
  refused_ = path;
  failure_ = refusal_text(path, refusal);
  return Outcome::kSymlink;
}

Outcome SqliteEngine::create_file(const OpenRequest& request,
                                  struct stat* st) {
  std::string bytes;
  if (!new_database_bytes(desc_, request.journal == Journal::kWal, &bytes)) {
    failure_ = "die neue Datei l\xc3\xa4sst sich nicht zusammenstellen";
    return Outcome::kFailed;
  }
  auto refused = [&](int err) {
    failure_ = std::strerror(err);
    cause_ = cause_of_errno(err);
    switch (err) {
      case ELOOP: return refuse(path_, Refusal::kLink);
      case ENOENT: return Outcome::kMissing;  // no such folder
      case EACCES:
      case EPERM:
      case EROFS: return Outcome::kNoPermission;
      default: return Outcome::kFailed;
    }
  };
  // Made under no name (O_TMPFILE) where the file system can, else under a
  // name of this process's own beside it.
  std::string temp;
  int fd = ::open(folder_of(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                  0666);
  if (fd < 0 && errno != EACCES && errno != EPERM && errno != EROFS &&
      errno != ENOENT && errno != ENOSPC && errno != EDQUOT) {
    temp = path_ + ".neu-" + std::to_string(::getpid());
    ::unlink(temp.c_str());  // one a killed run of this process id left
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0666);
  }
  if (fd < 0) return refused(errno);
  int err = 0;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) err = errno;
  if (err == 0) err = link_in(fd, temp);
  if (err == ENOENT && temp.empty()) {
    // No /proc to link through: the named way.
    ::close(fd);
    temp = path_ + ".neu-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0666);
    if (fd < 0) return refused(errno);
    err = !write_all(fd, bytes) || ::fsync(fd) != 0 ? errno : link_in(fd, temp);
  }
  ::close(fd);
  if (!temp.empty()) ::unlink(temp.c_str());
  if (err != 0 && err != EEXIST) return refused(err);
  // The new name made durable; a file another program made meanwhile (or
  // a link planted there) is looked at as any existing one.
  const int folder = ::open(folder_of(path_).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  if (::lstat(path_.c_str(), st) != 0) return refused(errno);
  if (const Refusal r = refusal_of(*st, true); r != Refusal::kNone)
    return refuse(path_, r);
  return Outcome::kOk;
}

int SqliteEngine::link_in(int fd, const std::string& temp) {
  int rc;
  if (temp.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(),
                  AT_SYMLINK_FOLLOW);
  } else {
    rc = ::link(temp.c_str(), path_.c_str());
  }
  return rc == 0 ? 0 : errno;
}

int SqliteEngine::connect(OpenMode mode, bool immutable) {
  // The file is there (open made it when it was missing), so SQLite never
  // creates it with a mode of its own; its journals get the file's mode. A
  // writable open refuses a symbolic link in the last part of the name
  // (SQLite opens the journals without following links anyway); the folder
  // is given as its real path, so that links above it still work.
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  std::string name = path_;
  if (mode != OpenMode::kInput) {
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
    name = in_real_folder(path_);
  } else if (!immutable) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    name = immutable_uri(path_);
  }
  int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_busy_handler(db_, &SqliteEngine::wait_while_busy, this);
  sqlite3_exec(db_, kCachePragmas, nullptr, nullptr, nullptr);
  return SQLITE_OK;
}

Outcome SqliteEngine::open_database(const OpenRequest& request) {
  const OpenMode m = request.mode;
  // A file opened without locks is one nobody changes while it is open:
  // its maker writes it whole under another name and renames it into place,
  // so an open one stays as it was opened (a new one is another file) and
  // never has a journal or log beside it. It is read as unchangeable, then:
  // no lock, no check for changes before each read, and the pages read once
  // stay in the cache for the next read.
  int rc = connect(m, request.sharing == Sharing::kWithoutLocks);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_CANTOPEN_SYMLINK) return refuse(path_, Refusal::kLink);
    if ((rc & 0xff) == SQLITE_CANTOPEN) return Outcome::kNoPermission;
    return failed(rc);
  }
  if (m != OpenMode::kInput && sqlite3_db_readonly(db_, "main") == 1) {
    return Outcome::kNoPermission;
  }

  int check_rc = SQLITE_OK;
  // Taken before the check reads the file: a change after the read counts.
  changes_at_open_ = locks_.changes();
  SchemaCheck check = check_schema(db_, desc_, &check_rc);
  const bool no_room =
      check_rc != SQLITE_OK &&
      cause_of(db_, check_rc, errno).starts_with("Speicherplatz voll");
  if (check_rc != SQLITE_OK && m == OpenMode::kInput &&
      (on_read_only_medium(path_) || closed_in_unwritable_folder(path_) ||
       (no_room && log_holds_nothing(path_)))) {
    // A file in WAL mode needs its shared-memory file beside it, which a
    // read-only medium cannot hold; nobody can change the file there, so
    // it is read as an unchangeable one. So is a closed one in a folder
    // this user may not write: someone who may could start changing it
    // while it is read so, which this reader would not see (or see as a
    // damaged file, "30"); a directory kept read-only for its readers is
    // changed rarely, by its keeper. And so is one closed on a full disk,
    // where the shared-memory file finds no room: nobody can change it
    // there either.
    sqlite3_close(db_);
    db_ = nullptr;
    rc = connect(m, true);
    if (rc != SQLITE_OK) return failed(rc);
    check = check_schema(db_, desc_, &check_rc);
  }
  if (check_rc != SQLITE_OK) return failed(check_rc);
  schema_read_at_open_ = true;
  if (check == SchemaCheck::kEmptyDatabase && m != OpenMode::kOutput) {
    // A new file is made with its tables: one without any (a file of no
    // bytes, or of one) is none that this service left, and is never
    // written into.
    failure_ = "die Datei enth\xc3\xa4lt keine Tabellen";
    cause_ = "Datei besch\xc3\xa4"
             "digt";
    return Outcome::kDamaged;
  }
  return m == OpenMode::kInput
             ? (check == SchemaCheck::kMatches ? Outcome::kOk
                                               : Outcome::kNotOurFile)
             : prepare_for_writing(request, check);
}

Outcome SqliteEngine::prepare_for_writing(const OpenRequest& request,
                                          SchemaCheck check) {
  const OpenMode m = request.mode;
  if (m != OpenMode::kOutput) {
    if (check != SchemaCheck::kMatches) return Outcome::kNotOurFile;
  } else if (check == SchemaCheck::kNoSchema) {
    return Outcome::kNotOurFile;  // some other database: never overwritten
  }

  Outcome o = set_journal(request);
  if (o != Outcome::kOk) return o;
  if (m != OpenMode::kOutput) return Outcome::kOk;
  const int rc = replace_tables(check != SchemaCheck::kEmptyDatabase);
  if (rc != SQLITE_OK) return failed(rc);
  int check_rc = SQLITE_OK;
  check = check_schema(db_, desc_, &check_rc);
  if (check_rc != SQLITE_OK) return failed(check_rc);
  return check == SchemaCheck::kMatches ? Outcome::kOk : Outcome::kNotOurFile;
}

int SqliteEngine::replace_tables(bool drop_old) {
  schema_read_at_open_ = false;
  std::string script = "BEGIN IMMEDIATE;";
  if (drop_old) {
    // The parts go with the records.
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM blz_isam_parts", -1, &q,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(q) == SQLITE_ROW) {
        const char* name =
            reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        if (name != nullptr) {
          script += "DROP TABLE IF EXISTS " + part_table(name) + ";";
        }
      }
    }
    sqlite3_finalize(q);
    script +=
        "DROP TABLE IF EXISTS records; DROP TABLE IF EXISTS blz_isam_meta; "
        "DROP TABLE IF EXISTS blz_isam_parts;";
  }
  script += create_schema_sql(desc_);
  script += "COMMIT;";
  int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    rc = sqlite3_extended_errcode(db_);
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  }
  locks_.note_change();
  return SQLITE_OK;
}

Outcome SqliteEngine::set_journal(const OpenRequest& request) {
  // The journal: WAL stays WAL once a file has it; otherwise as chosen.
  const char* pragma = request.journal == Journal::kWal
                           ? "PRAGMA journal_mode=WAL"
                           : "PRAGMA journal_mode=TRUNCATE";
  if (request.mode != OpenMode::kOutput) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &q, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      const char* current =
          reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      if (current != nullptr && std::strcmp(current, "wal") == 0) {
        pragma = nullptr;
      }
    }
    sqlite3_finalize(q);
  }
  if (pragma != nullptr) {
    int rc = sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
  }
  int rc =
      sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Outcome::kOk : failed(rc);
}

// Above the complexity limit on purpose: the statements for each key, direction
// and mode, spelled out as SQLite will see them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int SqliteEngine::prepare_statements(OpenMode mode) {
  const bool alt = desc_.alternate_key.has_value();
  auto add = [&](std::string sql, SqliteStatement* st) {
    st->set(db_, std::move(sql));
  };
  const char* cols[2] = {"pk", "ak"};
  for (int k = 0; k < (alt ? 2 : 1); ++k) {
    const std::string c = cols[k];
    add("SELECT data FROM records WHERE " + c + "=?1", &read_by_[k]);
    for (Direction d : {Direction::kForward, Direction::kBackward}) {
      const bool forward = d == Direction::kForward;
      for (int inclusive = 0; inclusive < 2; ++inclusive) {
        const char* op =
            forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
        add("SELECT data FROM records WHERE " + c + op + "?1 ORDER BY " + c +
                (forward ? "" : " DESC") + " LIMIT ?2",
            &scan_[k][index_of(d)][inclusive]);
      }
    }
  }
  if (alt) add("SELECT pk FROM records WHERE ak=?1", &prime_by_alternate_);
  add("PRAGMA data_version", &data_version_);
  add("BEGIN", &begin_read_);
  add("COMMIT", &end_read_);
  add("ROLLBACK", &rollback_);
  if (mode != OpenMode::kInput) {
    add(alt ? "INSERT INTO records(pk, ak, data) VALUES(?1, ?2, ?3)"
            : "INSERT INTO records(pk, data) VALUES(?1, ?3)",
        &insert_);
    add(alt ? "UPDATE records SET ak=?2, data=?3 WHERE pk=?1"
            : "UPDATE records SET data=?3 WHERE pk=?1",
        &update_);
    add("DELETE FROM records WHERE pk=?1", &erase_);
    add("BEGIN IMMEDIATE", &begin_);
    add("COMMIT", &commit_);
  }
  return SQLITE_OK;
}

void SqliteEngine::close() {
  schema_read_at_open_ = false;
  if (in_group_) rollback_group();
  // What the load committed reaches the medium before the file is let go.
  if (load_) end_load();
  end_view();
  // The parts' statements go before the connection.
  while (!parts_.empty()) {
    SqlitePart* part = parts_.back();
    parts_.pop_back();
    detach_sqlite_part(part);
  }
  search_.detach();
  rows_insert_.finalize();
  SqliteStatement* all[] = {&read_by_[0], &read_by_[1], &prime_by_alternate_,
                            &insert_,     &update_,     &erase_,
                            &begin_,      &commit_,     &rollback_,
                            &begin_read_, &end_read_,   &data_version_};
  for (SqliteStatement* st : all) st->finalize();
  for (auto& by_key : scan_)
    for (auto& by_direction : by_key)
      for (auto& st : by_direction) st.finalize();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  writable_ = false;
  locks_.close();
}

// --- reading -----------------------------------------------------------------

Outcome SqliteEngine::blob_by(sqlite3_stmt* st, std::string_view value,
                              std::string* blob) {
  const int rc = step_blob(db_, st, value, blob);
  if (rc == SQLITE_ROW) return Outcome::kOk;
  return rc == SQLITE_DONE ? Outcome::kNotFound : failed(rc);
}

Outcome SqliteEngine::read(KeyRef key, std::string_view value,
                           std::string* record) {
  return blob_by(read_by_[index_of(key)], value, record);
}

Outcome SqliteEngine::prime_key_of(std::string_view alternate,
                                   std::string* prime) {
  return blob_by(prime_by_alternate_, alternate, prime);
}

Outcome SqliteEngine::scan(const ScanRequest& request, ScannedRecords* out,
                           std::int64_t* version) {
  sqlite3_stmt* st = scan_[index_of(request.key)][index_of(request.direction)]
                          [request.inclusive ? 1 : 0];
  bind_bytes(st, 1, request.from);
  sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(request.limit));
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  const std::optional<std::uint64_t> changes = shared_changes();
  if (own_transaction && changes && known_version_ >= 0 &&
      *changes == known_version_changes_) {
    // The query alone, in a read transaction of its own.
    *version = known_version_;
    const int rc = step_rows(db_, st, out);
    return rc == SQLITE_DONE ? Outcome::kOk : failed(rc);
  }
  // The data version is read in the query's own read transaction, so it is
  // the version of the records read, and the file is locked and checked
  // once, not twice. Inside a change group the query runs in the group's
  // transaction.
  if (own_transaction) {
    int rc = sqlite3_step(begin_read_);
    sqlite3_reset(begin_read_);
    if (rc != SQLITE_DONE) {
      sqlite3_reset(st);
      return failed(sqlite3_extended_errcode(db_));
    }
  }
  *version = data_version();
  int rc = step_rows(db_, st, out);
  if (own_transaction) {
    if (sqlite3_step(end_read_) != SQLITE_DONE) roll_back_if_open();
    sqlite3_reset(end_read_);
  }
  return rc == SQLITE_DONE ? Outcome::kOk : failed(rc);
}

std::optional<Outcome> SqliteEngine::find(const ScanRequest& request,
                                          const RecordFilter& filter,
                                          std::string* record) {
  const int rc = search_.run(request, filter, record);
  if (rc == SQLITE_ROW) return Outcome::kOk;
  if (rc == SQLITE_DONE) return Outcome::kNotFound;
  return failed(rc);
}

std::int64_t SqliteEngine::data_version() {
  const std::optional<std::uint64_t> changes = shared_changes();
  std::int64_t v = -1;
  if (sqlite3_step(data_version_) == SQLITE_ROW) {
    v = sqlite3_column_int64(data_version_, 0);
  }
  sqlite3_reset(data_version_);
  known_version_ = changes ? v : -1;
  known_version_changes_ = changes.value_or(0);
  return v;
}

// --- read views --------------------------------------------------------------

std::optional<std::int64_t> SqliteEngine::begin_view() {
  if (db_ == nullptr || wal_ == 0 || view_open_ ||
      sqlite3_get_autocommit(db_) == 0)
    return std::nullopt;
  if (step_done(begin_read_) != SQLITE_DONE) return std::nullopt;
  // The data version is read in the view's transaction, which it begins.
  const std::int64_t version = data_version();
  if (wal_ < 0) {
    sqlite3_stmt* q = nullptr;
    wal_ = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &q, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      const char* mode =
          reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      wal_ = mode != nullptr && std::strcmp(mode, "wal") == 0 ? 1 : 0;
    }
    sqlite3_finalize(q);
  }
  view_open_ = true;
  if (version < 0 || wal_ == 0) {
    end_view();
    return std::nullopt;
  }
  return version;
}

void SqliteEngine::end_view() {
  if (!view_open_) return;
  view_open_ = false;
  if (step_done(end_read_) != SQLITE_DONE) roll_back_if_open();
}

// --- changing ----------------------------------------------------------------

int SqliteEngine::step_done(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db_);
    keep_step_failure(rc);
  }
  sqlite3_reset(st);
  return rc;
}

void SqliteEngine::roll_back_if_open() {
  if (!sqlite3_get_autocommit(db_)) {
    sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
  }
}

int SqliteEngine::run_change(sqlite3_stmt* st, bool* changed) {
  if (in_group_) return run_in_group(st, changed);
  end_view();
  *changed = false;
  if (!locks_.take_write_turn()) {
    sqlite3_reset(st);
    failure_ = "die Datei bleibt von einem anderen Programm belegt";
    return SQLITE_BUSY;
  }
  int rc = step_done(begin_);
  if (rc == SQLITE_DONE) {
    rc = step_done(st);
    if (rc == SQLITE_DONE) {
      *changed = sqlite3_changes(db_) > 0;
      rc = step_done(commit_);
    }
  } else {
    sqlite3_reset(st);
  }
  if (rc != SQLITE_DONE) {
    roll_back_if_open();
    *changed = false;
  }
  locks_.end_write_turn();
  if (rc == SQLITE_DONE && *changed) locks_.note_change();
  return rc;
}

void SqliteEngine::change_each(const std::vector<EngineChange>& changes,
                               std::vector<Outcome>* outcomes,
                               std::vector<bool>* changed) {
  if (!in_group_ || db_ == nullptr || !writable_) {
    Engine::change_each(changes, outcomes, changed);
    return;
  }
  const SqliteRowsInsert::Engine engine{
      [this](sqlite3_stmt* st, bool* did) { return run_in_group(st, did); },
      [this](const EngineChange& c, bool* did) { return change_one(c, did); },
      [this](int rc) { return failed(rc); }};
  rows_insert_.change_each(db_, changes, engine, outcomes, changed);
}

int SqliteEngine::run_in_group(sqlite3_stmt* st, bool* changed) {
  *changed = false;
  if (group_lost_) {
    sqlite3_reset(st);
    return SQLITE_ABORT;
  }
  int rc = step_done(st);
  if (rc == SQLITE_DONE) {
    *changed = sqlite3_changes(db_) > 0;
    if (*changed) group_changed_ = true;
    return rc;
  }
  // A constraint undoes just the statement; an error such as a full disk
  // can take the whole transaction with it.
  if (sqlite3_get_autocommit(db_)) group_lost_ = true;
  return rc;
}

int SqliteEngine::run_script(const std::string& sql) {
  schema_read_at_open_ = false;  // a script may make or drop tables
  auto exec = [&] {
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db_);
  };
  if (in_group_) {
    if (group_lost_) return SQLITE_ABORT;
    const int rc = exec();
    if (rc != SQLITE_OK && sqlite3_get_autocommit(db_)) group_lost_ = true;
    if (rc == SQLITE_OK) group_changed_ = true;
    return rc;
  }
  end_view();
  if (!locks_.take_write_turn()) return SQLITE_BUSY;
  int rc = step_done(begin_);
  rc = rc == SQLITE_DONE ? exec() : rc;
  if (rc == SQLITE_OK) rc = step_done(commit_) == SQLITE_DONE ? SQLITE_OK
                                                               : sqlite3_extended_errcode(db_);
  if (rc != SQLITE_OK) roll_back_if_open();
  locks_.end_write_turn();
  if (rc == SQLITE_OK) locks_.note_change();
  return rc;
}

Outcome SqliteEngine::remove_if_empty() {
  if (db_ == nullptr || !writable_) return Outcome::kNoPermission;
  // Any record, of the file or of a part?
  std::vector<std::string> tables = {"records"};
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name FROM blz_isam_parts", -1, &q,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      if (name != nullptr) tables.push_back(part_table(name));
    }
  }
  sqlite3_finalize(q);
  for (const std::string& t : tables) {
    sqlite3_stmt* any = nullptr;
    int rc = sqlite3_prepare_v2(db_, ("SELECT 1 FROM " + t + " LIMIT 1").c_str(),
                                -1, &any, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(any);
    sqlite3_finalize(any);
    if (rc == SQLITE_ROW) return Outcome::kDuplicate;
    if (rc != SQLITE_DONE) return failed(sqlite3_extended_errcode(db_));
  }
  // Removed while this open holds the file alone: a program that opened
  // the lock file before it goes finds the open lock taken, one that
  // comes after makes a new file.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    ::unlink((path_ + suffix).c_str());
  }
  ::unlink((path_ + ".lck").c_str());
  close();
  return Outcome::kOk;
}

std::optional<Outcome> SqliteEngine::make_key_index() {
  if (!desc_.alternate_key) return std::nullopt;
  if (db_ == nullptr || !writable_) return Outcome::kNoPermission;
  const std::optional<bool> there =
      schema_as_opened() ? index_in_schema_copy() : has_key_index();
  if (there && *there) return Outcome::kOk;
  // Made or not as a whole: one statement in one transaction (the group's
  // or its own), in turn with the other writers.
  const int rc = run_script(create_key_index_sql());
  return rc == SQLITE_OK ? Outcome::kOk : failed(rc);
}

std::optional<Outcome> SqliteEngine::drop_key_index() {
  if (!desc_.alternate_key) return std::nullopt;
  if (db_ == nullptr || !writable_) return Outcome::kNoPermission;
  const int rc = run_script(std::string("DROP INDEX IF EXISTS ") + kKeyIndex);
  return rc == SQLITE_OK ? Outcome::kOk : failed(rc);
}

std::optional<bool> SqliteEngine::index_in_schema_copy() {
  // A pragma answers from the copy, where the query of has_key_index reads
  // the file: a fraction of its cost, just after an open.
  sqlite3_stmt* q = nullptr;
  const std::string sql = std::string("PRAGMA index_info(") + kKeyIndex + ")";
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &q, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(q);
  sqlite3_finalize(q);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return has_key_index();
  return rc == SQLITE_ROW;
}

std::optional<bool> SqliteEngine::has_key_index() {
  if (!desc_.alternate_key) return std::nullopt;
  if (db_ == nullptr) return false;
  sqlite3_stmt* q = nullptr;
  int rc = sqlite3_prepare_v2(db_,
                              "SELECT count(*) FROM sqlite_schema WHERE "
                              "type = 'index' AND name = ?1",
                              -1, &q, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(q, 1, kKeyIndex, -1, SQLITE_STATIC);
    rc = sqlite3_step(q);
  }
  const bool found = rc == SQLITE_ROW && sqlite3_column_int64(q, 0) > 0;
  sqlite3_finalize(q);
  return found;
}

Outcome SqliteEngine::check_integrity() {
  if (db_ == nullptr) return Outcome::kFailed;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check(1)", -1, &st, nullptr);
  std::string answer;
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    answer = text != nullptr ? text : "";
    rc = SQLITE_OK;
  } else {
    rc = sqlite3_extended_errcode(db_);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) return failed(rc);
  if (answer == "ok") return Outcome::kOk;
  failure_ = "integrity_check: " + answer;
  cause_ = "Datei besch\xc3\xa4"
           "digt";
  return Outcome::kDamaged;
}

Outcome SqliteEngine::insert(std::string_view prime, std::string_view alternate,
                             std::string_view record) {
  bind_bytes(insert_, 1, prime);
  if (desc_.alternate_key) bind_bytes(insert_, 2, alternate);
  bind_bytes(insert_, 3, record);
  bool changed = false;
  return change(insert_, &changed);
}

Outcome SqliteEngine::update(std::string_view prime, std::string_view alternate,
                             std::string_view record, bool* changed) {
  bind_bytes(update_, 1, prime);
  if (desc_.alternate_key) bind_bytes(update_, 2, alternate);
  bind_bytes(update_, 3, record);
  return change(update_, changed);
}

Outcome SqliteEngine::erase(std::string_view prime, bool* changed) {
  bind_bytes(erase_, 1, prime);
  return change(erase_, changed);
}

Outcome SqliteEngine::begin_group() {
  end_view();
  if (!locks_.take_write_turn()) return Outcome::kFailed;
  // Set outside a transaction only; a load left at FULL is slower, not less
  // safe.
  if (load_) set_load_group(db_, true);
  int rc = step_done(begin_);
  if (rc != SQLITE_DONE) {
    group_ended();
    locks_.end_write_turn();
    return failed(rc);
  }
  in_group_ = true;
  group_lost_ = false;
  group_changed_ = false;
  return Outcome::kOk;
}

Outcome SqliteEngine::commit_group() {
  // A group lost by a failure keeps that failure's words and cause.
  const bool lost = group_lost_;
  int rc = lost ? SQLITE_ABORT : step_done(commit_);
  const bool committed = rc == SQLITE_DONE;
  if (!committed) {
    roll_back_if_open();
  } else if (group_changed_) {
    locks_.note_change();
  }
  if (committed && load_) load_unsynced_ = true;
  group_ended();
  in_group_ = false;
  group_lost_ = false;
  group_changed_ = false;
  locks_.end_write_turn();
  if (lost) return Outcome::kFailed;
  return committed ? Outcome::kOk : failed(rc);
}

void SqliteEngine::rollback_group() {
  roll_back_if_open();
  group_ended();
  in_group_ = false;
  group_lost_ = false;
  group_changed_ = false;
  locks_.end_write_turn();
}

void SqliteEngine::begin_load() {
  if (db_ == nullptr || !writable_ || in_group_ || load_) return;
  if (!in_wal_mode(db_)) return;  // a rollback journal: every commit synced
  load_ = true;
  load_unsynced_ = false;
  load_checkpoint_was_ = checkpoint_pages(db_);
  set_checkpoint_pages(db_, kLoadCheckpointPages);
}

Outcome SqliteEngine::end_load() {
  if (!load_) return Outcome::kOk;
  if (in_group_) return Outcome::kFailed;  // its group ends first
  load_ = false;
  if (load_checkpoint_was_ >= 0) {
    set_checkpoint_pages(db_, load_checkpoint_was_);
  }
  if (!load_unsynced_) return Outcome::kOk;
  load_unsynced_ = false;
  copy_log_back(db_);
  int os_error = 0;
  const int rc = sync_write_ahead_log(db_, &os_error);
  if (rc == SQLITE_OK) return Outcome::kOk;
  failure_ = sqlite3_errstr(rc);
  cause_ = cause_of(nullptr, rc, os_error);
  return outcome_of(rc);
}

}  // namespace

std::unique_ptr<Engine> make_sqlite_engine(const std::string& path,
                                           const FileDescription& description) {
  return std::make_unique<SqliteEngine>(path, description);
}

}  // namespace blz::isam
