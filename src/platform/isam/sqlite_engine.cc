#include "platform/isam/sqlite_engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/isam/lock_file.h"
#include "platform/isam/sqlite_schema.h"
#include "platform/isam/sqlite_search.h"
#include "platform/isam/sqlite_statement.h"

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
// process, so that its resident size grew with the file. Sequential reads
// in table order are no slower this way; the operating system caches the
// file anyway.
constexpr const char* kCachePragmas =
    "PRAGMA mmap_size=0; PRAGMA cache_size=-2048";

// The files SQLite keeps beside a database.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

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

// True when this user cannot make files in the folder of `path` and no
// write-ahead log lies beside it: a file in WAL mode there is one whole
// file (its last writer has closed it), but its shared-memory file cannot
// be made, so it is only readable as an unchangeable one.
bool closed_in_unwritable_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat st {};
  return ::access(folder.c_str(), W_OK) != 0 &&
         ::lstat((path + "-wal").c_str(), &st) != 0 && errno == ENOENT;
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
    default: return Outcome::kFailed;  // includes SQLITE_BUSY after the timeout
  }
}

Outcome outcome_of(LockFile::OpenResult r) {
  switch (r) {
    case LockFile::OpenResult::kOk: return Outcome::kOk;
    case LockFile::OpenResult::kHeldByOther: return Outcome::kHeldByOther;
    case LockFile::OpenResult::kNoAccess: return Outcome::kNoPermission;
    case LockFile::OpenResult::kSymlink: return Outcome::kSymlink;
    case LockFile::OpenResult::kError: break;
  }
  return Outcome::kFailed;
}

int index_of(KeyRef k) { return k == KeyRef::kPrime ? 0 : 1; }
int index_of(Direction d) { return d == Direction::kForward ? 0 : 1; }

void bind_bytes(sqlite3_stmt* st, int i, std::string_view bytes) {
  sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

class SqliteEngine : public Engine {
 public:
  SqliteEngine(std::string path, FileDescription description)
      : path_(std::move(path)), desc_(description) {}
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

  Outcome begin_group() override;
  Outcome commit_group() override;
  void rollback_group() override;

  std::optional<std::int64_t> begin_view() override;
  void end_view() override;

  std::optional<std::uint64_t> shared_changes() const override {
    if (!locks_.has_change_count()) return std::nullopt;
    return locks_.changes();
  }
  std::int64_t data_version() override;
  std::string failure_text() const override { return failure_; }

 private:
  // Runs st with value as its parameter: the first column of its row in
  // `*blob`, or kNotFound when there is none.
  Outcome blob_by(sqlite3_stmt* st, std::string_view value, std::string* blob);
  // The outcome of an SQLite result that is not success; keeps SQLite's
  // message.
  Outcome failed(int rc) {
    if (db_ != nullptr) failure_ = sqlite3_errmsg(db_);
    return outcome_of(rc);
  }

  // SQLite's busy handler: waits for the writer in turn, not blindly, so
  // that a reader gets in as soon as a commit is done.
  static int wait_while_busy(void* engine, int count);

  // Refuses a journal, write-ahead log or shared-memory file that is a
  // symbolic link.
  Outcome check_companions() const;
  // Finds the database file and leaves its state in `*st`; a missing one
  // that the request may create is made.
  Outcome find_file(const OpenRequest& request, struct stat* st);
  // Makes the missing database file: zero bytes, 0666 less the umask.
  Outcome create_file(struct stat* st);
  // Opens the SQLite connection (`immutable`: for input from a read-only
  // medium); the SQLite result.
  int connect(OpenMode mode, bool immutable);
  Outcome open_database(const OpenRequest& request);
  // Sets the journal; kOutput empties the file, open_or_create gives an
  // empty one its tables.
  Outcome prepare_for_writing(const OpenRequest& request, SchemaCheck check);
  // kOutput: the tables, new, in one transaction (`drop_old`: after
  // dropping those there are).
  int replace_tables(bool drop_old);
  Outcome set_journal(const OpenRequest& request);
  // Gives an empty database its tables, inside one BEGIN IMMEDIATE, unless
  // another process did so first.
  int create_schema_if_empty();
  int prepare_statements(OpenMode mode);

  // Steps a statement that returns no rows: SQLITE_DONE or the extended
  // error.
  int step_done(sqlite3_stmt* st);
  // Runs `st` (bound already) inside BEGIN IMMEDIATE ... COMMIT, or inside
  // the open group. `*changed`: it changed a row.
  Outcome run_change(sqlite3_stmt* st, bool* changed);
  Outcome run_in_group(sqlite3_stmt* st, bool* changed);
  void roll_back_if_open();
  int run_scan(sqlite3_stmt* st, ScannedRecords* out);

  std::string path_;
  FileDescription desc_;
  sqlite3* db_ = nullptr;
  LockFile locks_;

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

  // The data version last read, and the shared change count just before.
  // While the count stands there, nothing was committed through this
  // service since, and a scan takes that version as its own instead of
  // asking for it: an older version than the records show makes the
  // read-ahead ask the engine sooner, never trust records longer.
  std::int64_t known_version_ = -1;
  std::uint64_t known_version_changes_ = 0;

  std::chrono::steady_clock::time_point busy_since_;
  std::string failure_;

  // The read view, if one is open; whether the file is in WAL mode (-1:
  // not known yet). Only a file in WAL mode keeps views: a read
  // transaction held there stops no writer.
  bool view_open_ = false;
  int wal_ = -1;

  // The open change group, if any.
  bool in_group_ = false;
  bool group_lost_ = false;     // SQLite rolled its transaction back
  bool group_changed_ = false;  // a change of the group changed a row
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
  Outcome o = find_file(request, &st);
  if (o != Outcome::kOk) return o;
  o = outcome_of(locks_.open(path_, st.st_mode & 0666, writable,
                             request.sharing == Sharing::kExclusive));
  if (o != Outcome::kOk) return o;

  // Opening for writing may change the file (its tables, its journal): in
  // turn with the other writers.
  if (writable && !locks_.take_write_turn()) {
    close();
    return Outcome::kFailed;
  }
  o = open_database(request);
  if (writable) locks_.end_write_turn();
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
    if (writable) return Outcome::kSymlink;
    if (::stat(path_.c_str(), st) != 0) {
      return errno == ENOENT ? Outcome::kMissing : Outcome::kNoPermission;
    }
  }
  if (!exists && m != OpenMode::kOutput && !request.create) {
    return Outcome::kMissing;
  }
  if (exists && !S_ISREG(st->st_mode)) return Outcome::kNotOurFile;
  if (exists && writable && ::access(path_.c_str(), W_OK) != 0) {
    return Outcome::kNoPermission;
  }
  if (writable) {
    Outcome o = check_companions();
    if (o != Outcome::kOk) return o;
  }
  return exists ? Outcome::kOk : create_file(st);
}

Outcome SqliteEngine::check_companions() const {
  for (const char* suffix : kJournalSuffixes) {
    struct stat st {};
    if (::lstat((path_ + suffix).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return Outcome::kSymlink;
    }
  }
  return Outcome::kOk;
}

Outcome SqliteEngine::create_file(struct stat* st) {
  // Never O_EXCL: a file another process creates meanwhile is opened as it
  // is (and emptied only by kOutput). Zero bytes are what open_or_create
  // gives its description.
  int fd =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    switch (errno) {
      case ELOOP: return Outcome::kSymlink;
      case ENOENT: return Outcome::kMissing;  // no such folder
      case EACCES:
      case EPERM:
      case EROFS: return Outcome::kNoPermission;
      default: return Outcome::kFailed;
    }
  }
  const bool ok = ::fstat(fd, st) == 0;
  ::close(fd);
  return ok ? Outcome::kOk : Outcome::kFailed;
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
  int rc = connect(m, false);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_CANTOPEN_SYMLINK) return Outcome::kSymlink;
    if ((rc & 0xff) == SQLITE_CANTOPEN) return Outcome::kNoPermission;
    return failed(rc);
  }
  if (m != OpenMode::kInput && sqlite3_db_readonly(db_, "main") == 1) {
    return Outcome::kNoPermission;
  }

  int check_rc = SQLITE_OK;
  SchemaCheck check = check_schema(db_, desc_, &check_rc);
  if (check_rc != SQLITE_OK && m == OpenMode::kInput &&
      (on_read_only_medium(path_) || closed_in_unwritable_folder(path_))) {
    // A file in WAL mode needs its shared-memory file beside it, which a
    // read-only medium cannot hold; nobody can change the file there, so
    // it is read as an unchangeable one. So is a closed one in a folder
    // this user may not write: someone who may could start changing it
    // while it is read so, which this reader would not see (or see as a
    // damaged file, "30"); a directory kept read-only for its readers is
    // changed rarely, by its keeper.
    sqlite3_close(db_);
    db_ = nullptr;
    rc = connect(m, true);
    if (rc != SQLITE_OK) return failed(rc);
    check = check_schema(db_, desc_, &check_rc);
  }
  if (check_rc != SQLITE_OK) return failed(check_rc);
  return m == OpenMode::kInput
             ? (check == SchemaCheck::kMatches ? Outcome::kOk
                                               : Outcome::kNotOurFile)
             : prepare_for_writing(request, check);
}

Outcome SqliteEngine::prepare_for_writing(const OpenRequest& request,
                                          SchemaCheck check) {
  const OpenMode m = request.mode;
  const bool needs_schema =
      request.create && check == SchemaCheck::kEmptyDatabase;
  if (m != OpenMode::kOutput) {
    if (check != SchemaCheck::kMatches && !needs_schema) {
      return Outcome::kNotOurFile;
    }
  } else if (check == SchemaCheck::kNoSchema) {
    return Outcome::kNotOurFile;  // some other database: never overwritten
  }

  Outcome o = set_journal(request);
  if (o != Outcome::kOk) return o;
  int rc = SQLITE_OK;
  if (m == OpenMode::kOutput) {
    rc = replace_tables(check != SchemaCheck::kEmptyDatabase);
  } else if (needs_schema) {
    rc = create_schema_if_empty();
  } else {
    return Outcome::kOk;
  }
  if (rc != SQLITE_OK) return failed(rc);
  int check_rc = SQLITE_OK;
  check = check_schema(db_, desc_, &check_rc);
  if (check_rc != SQLITE_OK) return failed(check_rc);
  return check == SchemaCheck::kMatches ? Outcome::kOk : Outcome::kNotOurFile;
}

int SqliteEngine::replace_tables(bool drop_old) {
  std::string script = "BEGIN IMMEDIATE;";
  if (drop_old) {
    script +=
        "DROP TABLE IF EXISTS records; DROP TABLE IF EXISTS blz_isam_meta;";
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

int SqliteEngine::create_schema_if_empty() {
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sqlite3_extended_errcode(db_);
  // Counted inside the write transaction: a process that created the
  // tables first is seen here (and the step brings this connection's idea
  // of the schema up to date for the check that follows).
  sqlite3_stmt* count = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_schema", -1, &count,
                          nullptr);
  sqlite3_int64 tables = -1;
  if (rc == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW) {
    tables = sqlite3_column_int64(count, 0);
  }
  rc = tables < 0 ? sqlite3_extended_errcode(db_) : SQLITE_OK;
  sqlite3_finalize(count);
  bool created = false;
  if (rc == SQLITE_OK && tables == 0) {
    rc = sqlite3_exec(db_, create_schema_sql(desc_).c_str(), nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db_);
    created = rc == SQLITE_OK;
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db_);
  }
  if (rc != SQLITE_OK) {
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  }
  if (created) locks_.note_change();
  return SQLITE_OK;
}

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
  if (in_group_) rollback_group();
  end_view();
  search_.detach();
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
  locks_.close();
}

// --- reading -----------------------------------------------------------------

Outcome SqliteEngine::blob_by(sqlite3_stmt* st, std::string_view value,
                              std::string* blob) {
  bind_bytes(st, 1, value);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    blob->assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                 static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  } else if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db_);
  }
  sqlite3_reset(st);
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
    const int rc = run_scan(st, out);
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
  int rc = run_scan(st, out);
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

int SqliteEngine::run_scan(sqlite3_stmt* st, ScannedRecords* out) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out->append(sqlite3_column_blob(st, 0),
                static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db_);
  sqlite3_reset(st);
  return rc;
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
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db_);
  sqlite3_reset(st);
  return rc;
}

void SqliteEngine::roll_back_if_open() {
  if (!sqlite3_get_autocommit(db_)) {
    sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
  }
}

Outcome SqliteEngine::run_change(sqlite3_stmt* st, bool* changed) {
  if (in_group_) return run_in_group(st, changed);
  end_view();
  *changed = false;
  if (!locks_.take_write_turn()) {
    sqlite3_reset(st);
    return Outcome::kFailed;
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
  if (rc != SQLITE_DONE) return failed(rc);
  if (*changed) locks_.note_change();
  return Outcome::kOk;
}

Outcome SqliteEngine::run_in_group(sqlite3_stmt* st, bool* changed) {
  *changed = false;
  if (group_lost_) {
    sqlite3_reset(st);
    return Outcome::kFailed;
  }
  int rc = step_done(st);
  if (rc == SQLITE_DONE) {
    *changed = sqlite3_changes(db_) > 0;
    if (*changed) group_changed_ = true;
    return Outcome::kOk;
  }
  // A constraint undoes just the statement; an error such as a full disk
  // can take the whole transaction with it.
  if (sqlite3_get_autocommit(db_)) group_lost_ = true;
  return failed(rc);
}

Outcome SqliteEngine::insert(std::string_view prime, std::string_view alternate,
                             std::string_view record) {
  bind_bytes(insert_, 1, prime);
  if (desc_.alternate_key) bind_bytes(insert_, 2, alternate);
  bind_bytes(insert_, 3, record);
  bool changed = false;
  return run_change(insert_, &changed);
}

Outcome SqliteEngine::update(std::string_view prime, std::string_view alternate,
                             std::string_view record, bool* changed) {
  bind_bytes(update_, 1, prime);
  if (desc_.alternate_key) bind_bytes(update_, 2, alternate);
  bind_bytes(update_, 3, record);
  return run_change(update_, changed);
}

Outcome SqliteEngine::erase(std::string_view prime, bool* changed) {
  bind_bytes(erase_, 1, prime);
  return run_change(erase_, changed);
}

Outcome SqliteEngine::begin_group() {
  end_view();
  if (!locks_.take_write_turn()) return Outcome::kFailed;
  int rc = step_done(begin_);
  if (rc != SQLITE_DONE) {
    locks_.end_write_turn();
    return failed(rc);
  }
  in_group_ = true;
  group_lost_ = false;
  group_changed_ = false;
  return Outcome::kOk;
}

Outcome SqliteEngine::commit_group() {
  int rc = group_lost_ ? SQLITE_ABORT : step_done(commit_);
  const bool committed = rc == SQLITE_DONE;
  if (!committed) {
    roll_back_if_open();
  } else if (group_changed_) {
    locks_.note_change();
  }
  in_group_ = false;
  group_lost_ = false;
  group_changed_ = false;
  locks_.end_write_turn();
  return committed ? Outcome::kOk : failed(rc);
}

void SqliteEngine::rollback_group() {
  roll_back_if_open();
  in_group_ = false;
  group_lost_ = false;
  group_changed_ = false;
  locks_.end_write_turn();
}

}  // namespace

std::unique_ptr<Engine> make_sqlite_engine(const std::string& path,
                                           const FileDescription& description) {
  return std::make_unique<SqliteEngine>(path, description);
}

}  // namespace blz::isam
