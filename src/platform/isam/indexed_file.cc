// Indexed files on SQLite.
//
// Reading in key order keeps a position, not a cursor: the key of the last
// record returned (or, after a start, of the record found, "inclusive" until
// it is read). read_next asks for the smallest key above the position as the
// file is now, so no SQLite statement stays open between operations.
//
// To make long scans cheap, read_next/read_previous fetch a batch of the
// following records with one short query (10 with a start, then 16,
// doubling up to 1024 on a long scan) and serve later reads from it while
// nothing has changed: the batch carries the value of the change counter in the
// lock file that every committed change of every process raises. When it moved,
// the batch is dropped and the next read asks again from the position. The
// counter is raised after the commit, so a writer that dies in between leaves
// it behind the file: a batch older than a few milliseconds is therefore also
// checked against SQLite's own data version, which moves with every commit of
// another connection.
//
// A batch of changes (begin_batch .. end_batch) is one SQLite transaction;
// the record locks its rewrites and deletes take for themselves are kept to
// its end, so that nobody reads and locks a record whose change is not yet
// committed and then writes over it.
#include "platform/isam/indexed_file.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/isam/lock_file.h"
#include "platform/isam/sqlite_schema.h"

namespace blz::isam {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// Plain reads into a bounded page cache, no memory map: a scan through the
// whole file would otherwise keep every page it touched mapped into the
// process, so that its resident size grew with the file. Sequential reads
// in table order are no slower this way; the operating system caches the
// file anyway.
constexpr const char* kCachePragmas =
    "PRAGMA mmap_size=0; PRAGMA cache_size=-2048";
// A start reads ahead one list page (the record found and nine more); a
// read next/previous that runs out starts with 16 and doubles.
constexpr std::size_t kStartBatch = 10;
constexpr std::size_t kFirstBatch = 16;
constexpr std::size_t kMaxBatch = 1024;
// How long records read ahead are trusted on the change counter alone.
constexpr std::chrono::milliseconds kRecheckAfter{5};

const Status kOk{"00"};
const Status kAtEnd{"10"};
const Status kDuplicate{"22"};
const Status kNotFound{"23"};
const Status kIoError{"30"};
const Status kMissing{"35"};
const Status kNoPermission{"37"};
const Status kAlreadyOpen{"41"};
const Status kNotOpen{"42"};
const Status kBadLength{"44"};
const Status kNoPosition{"46"};
const Status kNotInput{"47"};
const Status kNotOutput{"48"};
const Status kNotInputOutput{"49"};
const Status kNotOurFile{"9A"};
const Status kLocked{"9D"};

// The status for an SQLite result that is not success.
Status status_of(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      return (rc == SQLITE_CONSTRAINT_PRIMARYKEY ||
              rc == SQLITE_CONSTRAINT_UNIQUE)
                 ? kDuplicate
                 : kBadLength;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return kNoPermission;
    case SQLITE_NOTADB: return kNotOurFile;
    default: return kIoError;  // includes SQLITE_BUSY after the busy timeout
  }
}

enum Direction { kForward = 0, kBackward = 1 };

// The clock of the trust window, read on every read served from a batch.
// The coarse monotonic clock costs a third of the precise one, but lags
// behind it by up to its resolution; readings of it less than the window
// minus that resolution apart are less than the window apart in fact.
// Where the resolution is not below the window, the precise clock is used.
struct TrustClock {
  clockid_t id = CLOCK_MONOTONIC;
  std::int64_t window_ns = 0;  // readings closer than this are trusted

  static TrustClock make() {
    const std::int64_t window =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kRecheckAfter)
            .count();
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0) {
      const std::int64_t r = res.tv_sec * 1'000'000'000LL + res.tv_nsec;
      if (r < window) return {CLOCK_MONOTONIC_COARSE, window - r};
    }
    return {CLOCK_MONOTONIC, window};
  }

  std::int64_t now() const {
    timespec t{};
    clock_gettime(id, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
  }
};

const TrustClock& trust_clock() {
  static const TrustClock clock = TrustClock::make();
  return clock;
}

}  // namespace

struct IndexedFile::Impl {
  std::string path;
  FileDescription desc;
  Journal journal = Journal::kRollback;
  Status status{"00"};

  sqlite3* db = nullptr;
  OpenMode mode = OpenMode::kInput;
  LockFile locks;
  std::uint64_t own_changes = 0;  // changes through this open

  // Statements, prepared at open. Index [key] is 0 prime, 1 alternate.
  sqlite3_stmt* read_by[2] = {};
  sqlite3_stmt* prime_by_alternate = nullptr;
  sqlite3_stmt* scan[2][2][2] = {};  // [key][direction][inclusive]
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* begin_read = nullptr;  // deferred: a read transaction
  sqlite3_stmt* end_read = nullptr;
  sqlite3_stmt* data_version = nullptr;

  // The open batch of changes, if any.
  bool in_batch = false;
  bool batch_lost = false;            // SQLite rolled its transaction back
  bool batch_changed = false;         // a change of the batch changed a row
  std::set<std::string> batch_locks;  // prime keys locked for the batch

  // The position for read next/previous: the key bytes in `position`, or,
  // while `position_in_batch`, the key of the batch record read last. The
  // latter is copied out only when the batch is refilled, not on each read.
  bool has_position = false;
  KeyRef position_key = KeyRef::kPrime;
  std::string position;
  bool position_in_batch = false;
  bool inclusive = false;  // the record at the position is not read yet

  // Records read ahead from the position in one direction.
  struct Batch {
    bool valid = false;
    Direction direction = kForward;
    std::uint64_t generation = 0;
    sqlite3_int64 data_version = -1;
    std::int64_t checked_at = 0;  // by the trust clock
    bool reached_end = false;     // the query returned fewer than asked for
    std::size_t limit = kFirstBatch;
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> records;  // offset, len
    std::size_t next = 0;
  } batch;

  const TrustClock& trust = trust_clock();

  bool is_open() const { return db != nullptr; }

  const KeySpec& spec(KeyRef k) const {
    return k == KeyRef::kPrime ? desc.prime_key : *desc.alternate_key;
  }
  static int index(KeyRef k) { return k == KeyRef::kPrime ? 0 : 1; }
  std::string_view key_of(const char* record, KeyRef k) const {
    const KeySpec& s = spec(k);
    return std::string_view(record + s.offset, s.length);
  }

  // Sum of the shared counter and this open's own changes: any change moves
  // it. Without a shared counter, every read asks SQLite again.
  std::uint64_t generation() const { return locks.changes() + own_changes; }
  bool batches_allowed() const { return locks.has_change_counter(); }

  Status set(const Status& s) {
    status = s;
    return s;
  }

  // --- opening -----------------------------------------------------------

  // `create`: open_or_create (m is kInputOutput).
  Status open(OpenMode m, Sharing sharing, bool create);
  Status open_database(OpenMode m, bool exists, bool create);
  // Gives an empty database its tables, inside one BEGIN IMMEDIATE, unless
  // another process did so first.
  int create_schema_if_empty();
  Status prepare_statements();
  void close_database();

  // --- reading -----------------------------------------------------------

  // Runs the scan query from `from` and fills the batch (at most `limit`
  // records). Returns the SQLite result (SQLITE_DONE on success).
  int fill_batch(KeyRef k, Direction dir, bool incl, std::string_view from,
                 std::size_t limit);
  // The scan itself, inside the read transaction fill_batch opened.
  int run_scan(sqlite3_stmt* st, std::size_t limit);
  // Copies the position out of the batch before the batch is refilled.
  void settle_position();
  // No position for read next/previous, no records read ahead.
  void drop_position();
  Status read_sequential(Direction dir, char* record, std::size_t* length);
  Status read_keyed(KeyRef k, char* record, std::size_t* length, bool lock);
  // SQLite's data version of this connection (-1 when it cannot be read).
  sqlite3_int64 current_data_version();
  // True when the records read ahead still show the file as it is.
  bool batch_is_current();
  // Reads the record with key `key` (of key k) into `out`; SQLITE_ROW when
  // found, SQLITE_DONE when not, else an error.
  int fetch(KeyRef k, std::string_view key, std::string* out);

  // --- changing ----------------------------------------------------------

  // Runs `st` (bound already) inside BEGIN IMMEDIATE ... COMMIT, or inside
  // the open batch. Returns the SQLite result of the statement (or of the
  // commit) and leaves the number of changed rows in `*changed`.
  int run_write(sqlite3_stmt* st, int* changed);
  int run_in_batch(sqlite3_stmt* st, int* changed);
  // Releases a lock taken for one change, or keeps it for the batch.
  void release_change_lock(std::string_view prime);
  Status begin_batch();
  Status end_batch();
  // Rolls back an open batch (closing).
  void abandon_batch();
  Status change(const char* record, std::size_t length, bool is_rewrite);
  Status remove(const char* record);
  // Takes the record lock for a rewrite or delete unless held already;
  // `*temporary` tells whether it must be released afterwards.
  Status lock_for_change(std::string_view prime, bool* temporary);
};

// ---------------------------------------------------------------------------

Status IndexedFile::Impl::open(OpenMode m, Sharing sharing, bool create) {
  if (is_open()) return set(kAlreadyOpen);
  if (!description_is_valid(desc)) return set(kNotOurFile);

  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return set(kNoPermission);
  if (!exists && m != OpenMode::kOutput && !create) return set(kMissing);
  if (exists && !S_ISREG(st.st_mode)) return set(kNotOurFile);
  if (exists && m != OpenMode::kInput && ::access(path.c_str(), W_OK) != 0) {
    return set(kNoPermission);
  }

  switch (
      locks.open(path, m != OpenMode::kInput, sharing == Sharing::kExclusive)) {
    case LockFile::Result::kOk: break;
    case LockFile::Result::kHeldByOther: return set(kLocked);
    case LockFile::Result::kNoAccess: return set(kNoPermission);
    case LockFile::Result::kError: return set(kIoError);
  }

  mode = m;
  Status s = open_database(m, exists, create);
  if (s == kOk) s = prepare_statements();
  if (!(s == kOk)) {
    close_database();
    locks.close();
    return set(s);
  }
  drop_position();
  return set(kOk);
}

Status IndexedFile::Impl::open_database(OpenMode m, bool exists, bool create) {
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (m == OpenMode::kInput) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
    // Never O_EXCL: a file another process creates meanwhile is opened as
    // it is (and emptied only by kOutput, below).
    if (!exists || create) flags |= SQLITE_OPEN_CREATE;
  }
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    return (rc & 0xff) == SQLITE_CANTOPEN ? (exists ? kNoPermission : kMissing)
                                          : status_of(rc);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_exec(db, kCachePragmas, nullptr, nullptr, nullptr);
  if (m != OpenMode::kInput && sqlite3_db_readonly(db, "main") == 1) {
    return kNoPermission;
  }

  int check_rc = SQLITE_OK;
  SchemaCheck check = check_schema(db, desc, &check_rc);
  if (check_rc != SQLITE_OK) {
    return (check_rc & 0xff) == SQLITE_NOTADB ? kNotOurFile
                                              : status_of(check_rc);
  }
  const bool needs_schema = create && check == SchemaCheck::kEmptyDatabase;
  if (m != OpenMode::kOutput) {
    if (check != SchemaCheck::kMatches && !needs_schema) return kNotOurFile;
  } else if (check == SchemaCheck::kNoSchema) {
    return kNotOurFile;  // some other database: never overwritten
  }

  if (m != OpenMode::kInput) {
    // The journal: WAL stays WAL once a file has it; otherwise as chosen.
    const char* pragma = journal == Journal::kWal
                             ? "PRAGMA journal_mode=WAL"
                             : "PRAGMA journal_mode=TRUNCATE";
    if (m != OpenMode::kOutput) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr) ==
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
      rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return status_of(rc);
    }
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return status_of(rc);
  }

  if (m == OpenMode::kOutput) {
    std::string script = "BEGIN IMMEDIATE;";
    if (check != SchemaCheck::kEmptyDatabase) {
      script +=
          "DROP TABLE IF EXISTS records; DROP TABLE IF EXISTS blz_isam_meta;";
    }
    script += create_schema_sql(desc);
    script += "COMMIT;";
    rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      int ext = sqlite3_extended_errcode(db);
      if (!sqlite3_get_autocommit(db)) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      return status_of(ext);
    }
    locks.note_change();
  }
  if (needs_schema) {
    rc = create_schema_if_empty();
    if (rc != SQLITE_OK) return status_of(rc);
    check = check_schema(db, desc, &check_rc);
    if (check_rc != SQLITE_OK) return status_of(check_rc);
    if (check != SchemaCheck::kMatches) return kNotOurFile;
  }
  return kOk;
}

int IndexedFile::Impl::create_schema_if_empty() {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sqlite3_extended_errcode(db);
  // Counted inside the write transaction: a process that created the
  // tables first is seen here (and the step brings this connection's idea
  // of the schema up to date for the check that follows).
  sqlite3_stmt* count = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &count,
                          nullptr);
  sqlite3_int64 tables = -1;
  if (rc == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW) {
    tables = sqlite3_column_int64(count, 0);
  }
  rc = tables < 0 ? sqlite3_extended_errcode(db) : SQLITE_OK;
  sqlite3_finalize(count);
  bool created = false;
  if (rc == SQLITE_OK && tables == 0) {
    rc = sqlite3_exec(db, create_schema_sql(desc).c_str(), nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db);
    created = rc == SQLITE_OK;
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db);
  }
  if (rc != SQLITE_OK) {
    if (!sqlite3_get_autocommit(db)) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  }
  if (created) locks.note_change();
  return SQLITE_OK;
}

Status IndexedFile::Impl::prepare_statements() {
  const bool alt = desc.alternate_key.has_value();
  auto prep = [&](const std::string& sql, sqlite3_stmt** st) {
    return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                              st, nullptr);
  };
  int rc = SQLITE_OK;
  auto add = [&](const std::string& sql, sqlite3_stmt** st) {
    if (rc == SQLITE_OK) rc = prep(sql, st);
  };
  const char* cols[2] = {"pk", "ak"};
  for (int k = 0; k < (alt ? 2 : 1); ++k) {
    std::string c = cols[k];
    add("SELECT data FROM records WHERE " + c + "=?1", &read_by[k]);
    add("SELECT data FROM records WHERE " + c + ">?1 ORDER BY " + c +
            " LIMIT ?2",
        &scan[k][kForward][0]);
    add("SELECT data FROM records WHERE " + c + ">=?1 ORDER BY " + c +
            " LIMIT ?2",
        &scan[k][kForward][1]);
    add("SELECT data FROM records WHERE " + c + "<?1 ORDER BY " + c +
            " DESC LIMIT ?2",
        &scan[k][kBackward][0]);
    add("SELECT data FROM records WHERE " + c + "<=?1 ORDER BY " + c +
            " DESC LIMIT ?2",
        &scan[k][kBackward][1]);
  }
  if (alt) add("SELECT pk FROM records WHERE ak=?1", &prime_by_alternate);
  add("PRAGMA data_version", &data_version);
  add("BEGIN", &begin_read);
  add("COMMIT", &end_read);
  add("ROLLBACK", &rollback);
  if (mode != OpenMode::kInput) {
    add(alt ? "INSERT INTO records(pk, ak, data) VALUES(?1, ?2, ?3)"
            : "INSERT INTO records(pk, data) VALUES(?1, ?3)",
        &insert);
    add(alt ? "UPDATE records SET ak=?2, data=?3 WHERE pk=?1"
            : "UPDATE records SET data=?3 WHERE pk=?1",
        &update);
    add("DELETE FROM records WHERE pk=?1", &erase);
    add("BEGIN IMMEDIATE", &begin);
    add("COMMIT", &commit);
  }
  return rc == SQLITE_OK ? kOk : status_of(rc);
}

void IndexedFile::Impl::close_database() {
  sqlite3_stmt** all[] = {&read_by[0], &read_by[1], &prime_by_alternate,
                          &insert,     &update,     &erase,
                          &begin,      &commit,     &rollback,
                          &begin_read, &end_read,   &data_version};
  for (sqlite3_stmt** st : all) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  for (auto& a : scan)
    for (auto& b : a)
      for (auto& st : b) {
        sqlite3_finalize(st);
        st = nullptr;
      }
  if (db != nullptr) sqlite3_close(db);
  db = nullptr;
}

// --- reading ---------------------------------------------------------------

int IndexedFile::Impl::fill_batch(KeyRef k, Direction dir, bool incl,
                                  std::string_view from, std::size_t limit) {
  // The counter is read before the query: a change committed while the
  // query runs then shows as moved at the next read. The data version is
  // read in the query's own read transaction, so it is the version of the
  // records read, and the file is locked and checked once, not twice.
  batch.generation = generation();
  batch.checked_at = trust.now();
  batch.valid = false;
  batch.direction = dir;
  batch.bytes.clear();
  batch.records.clear();
  batch.next = 0;
  batch.limit = limit;

  sqlite3_stmt* st = scan[index(k)][dir][incl ? 1 : 0];
  sqlite3_bind_blob(st, 1, from.data(), static_cast<int>(from.size()),
                    SQLITE_STATIC);
  sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(limit));
  // Inside a batch of changes the query runs in the batch's transaction.
  const bool own_transaction = sqlite3_get_autocommit(db) != 0;
  if (own_transaction) {
    int rc = sqlite3_step(begin_read);
    sqlite3_reset(begin_read);
    if (rc != SQLITE_DONE) {
      sqlite3_reset(st);
      return sqlite3_extended_errcode(db);
    }
  }
  batch.data_version = current_data_version();
  int rc = run_scan(st, limit);
  if (own_transaction) {
    if (sqlite3_step(end_read) != SQLITE_DONE && !sqlite3_get_autocommit(db)) {
      sqlite3_step(rollback);
      sqlite3_reset(rollback);
    }
    sqlite3_reset(end_read);
  }
  return rc;
}

int IndexedFile::Impl::run_scan(sqlite3_stmt* st, std::size_t limit) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const void* p = sqlite3_column_blob(st, 0);
    std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, 0));
    batch.records.emplace_back(batch.bytes.size(), n);
    batch.bytes.append(static_cast<const char*>(p), n);
  }
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) {
    batch.valid = true;
    batch.reached_end = batch.records.size() < limit;
  }
  return rc;
}

void IndexedFile::Impl::settle_position() {
  if (!position_in_batch) return;
  const char* rec = batch.bytes.data() + batch.records[batch.next - 1].first;
  position.assign(key_of(rec, position_key));
  position_in_batch = false;
}

void IndexedFile::Impl::drop_position() {
  has_position = false;
  position_in_batch = false;
  batch.valid = false;
}

Status IndexedFile::Impl::read_sequential(Direction dir, char* record,
                                          std::size_t* length) {
  if (!is_open()) return set(kNotOpen);
  if (mode == OpenMode::kOutput) return set(kNotInput);
  if (!has_position) return set(kNoPosition);

  const bool usable = batch.valid && batch.direction == dir &&
                      batches_allowed() && batch_is_current();
  if (!usable || batch.next >= batch.records.size()) {
    if (usable && batch.reached_end) return set(kAtEnd);
    std::size_t limit = kFirstBatch;
    if (!batches_allowed()) {
      limit = 1;
    } else if (usable) {  // a long scan: ask for more each time
      limit = std::min(batch.limit * 2, kMaxBatch);
    }
    settle_position();
    int rc = fill_batch(position_key, dir, inclusive, position, limit);
    if (rc != SQLITE_DONE) return set(status_of(rc));
    if (batch.records.empty()) return set(kAtEnd);
  }
  auto [off, n] = batch.records[batch.next++];
  std::memcpy(record, batch.bytes.data() + off, n);
  if (length != nullptr) *length = n;
  position_in_batch = true;
  inclusive = false;
  return set(kOk);
}
sqlite3_int64 IndexedFile::Impl::current_data_version() {
  sqlite3_int64 v = -1;
  if (sqlite3_step(data_version) == SQLITE_ROW) {
    v = sqlite3_column_int64(data_version, 0);
  }
  sqlite3_reset(data_version);
  return v;
}

bool IndexedFile::Impl::batch_is_current() {
  if (batch.generation != generation()) return false;
  const std::int64_t now = trust.now();
  if (now - batch.checked_at < trust.window_ns) return true;
  if (batch.data_version < 0 || current_data_version() != batch.data_version) {
    return false;
  }
  batch.checked_at = now;
  return true;
}

int IndexedFile::Impl::fetch(KeyRef k, std::string_view key, std::string* out) {
  sqlite3_stmt* st = read_by[index(k)];
  sqlite3_bind_blob(st, 1, key.data(), static_cast<int>(key.size()),
                    SQLITE_STATIC);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    out->assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  } else if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db);
  }
  sqlite3_reset(st);
  return rc;
}

Status IndexedFile::Impl::read_keyed(KeyRef k, char* record,
                                     std::size_t* length, bool lock) {
  if (!is_open()) return set(kNotOpen);
  if (mode == OpenMode::kOutput) return set(kNotInput);
  if (k == KeyRef::kAlternate && !desc.alternate_key) return set(kNotFound);
  // A file open for input cannot be changed through this open: its locked
  // reads are plain reads.
  lock = lock && mode == OpenMode::kInputOutput;
  drop_position();

  std::string wanted(key_of(record, k));
  std::string found;
  std::string prime;
  bool newly_locked = false;
  int rc = SQLITE_DONE;
  if (!lock) {
    rc = fetch(k, wanted, &found);
  } else {
    // Lock first, then read. By the alternate key the prime key is looked
    // up first; a record whose alternate key changed meanwhile is looked up
    // again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (k == KeyRef::kPrime) {
        prime = wanted;
      } else {
        sqlite3_stmt* st = prime_by_alternate;
        sqlite3_bind_blob(st, 1, wanted.data(), static_cast<int>(wanted.size()),
                          SQLITE_STATIC);
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
          prime.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        } else if (rc != SQLITE_DONE) {
          rc = sqlite3_extended_errcode(db);
        }
        sqlite3_reset(st);
        if (rc != SQLITE_ROW) break;
      }
      const bool held = locks.holds(prime);
      switch (locks.lock_record(prime)) {
        case LockFile::Result::kOk: break;
        case LockFile::Result::kHeldByOther: return set(kLocked);
        default: return set(kIoError);
      }
      newly_locked = !held;
      rc = fetch(KeyRef::kPrime, prime, &found);
      if (rc == SQLITE_ROW && k == KeyRef::kAlternate &&
          key_of(found.data(), k) != wanted) {
        rc = SQLITE_DONE;  // changed under us: look the key up again
        if (newly_locked) locks.unlock_record(prime);
        newly_locked = false;
        continue;
      }
      break;
    }
  }
  if (rc != SQLITE_ROW) {
    if (newly_locked) locks.unlock_record(prime);
    return set(rc == SQLITE_DONE ? kNotFound : status_of(rc));
  }
  // A lock kept for the batch is the caller's now.
  if (lock) batch_locks.erase(prime);
  std::memcpy(record, found.data(), found.size());
  if (length != nullptr) *length = found.size();
  has_position = true;
  position_key = k;
  position = wanted;
  inclusive = false;
  return set(kOk);
}

// --- changing --------------------------------------------------------------

int IndexedFile::Impl::run_write(sqlite3_stmt* st, int* changed) {
  if (in_batch) return run_in_batch(st, changed);
  *changed = 0;
  int rc = sqlite3_step(begin);
  sqlite3_reset(begin);
  if (rc != SQLITE_DONE) {
    sqlite3_reset(st);
    return sqlite3_extended_errcode(db);
  }
  rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) {
    *changed = sqlite3_changes(db);
    rc = sqlite3_step(commit);
    if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
    sqlite3_reset(commit);
  }
  if (rc != SQLITE_DONE) {
    if (!sqlite3_get_autocommit(db)) {
      sqlite3_step(rollback);
      sqlite3_reset(rollback);
    }
    *changed = 0;
    return rc;
  }
  if (*changed > 0) {
    ++own_changes;
    locks.note_change();
  }
  return SQLITE_DONE;
}

int IndexedFile::Impl::run_in_batch(sqlite3_stmt* st, int* changed) {
  *changed = 0;
  if (batch_lost) {
    sqlite3_reset(st);
    return SQLITE_ABORT;
  }
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) {
    *changed = sqlite3_changes(db);
    if (*changed > 0) {
      ++own_changes;
      batch_changed = true;
    }
    return rc;
  }
  // A constraint undoes just the statement; an error such as a full disk
  // can take the whole transaction with it.
  if (sqlite3_get_autocommit(db)) {
    batch_lost = true;
    ++own_changes;  // this open's view lost the batch's changes
  }
  return rc;
}

void IndexedFile::Impl::release_change_lock(std::string_view prime) {
  if (in_batch) {
    batch_locks.emplace(prime);
  } else {
    locks.unlock_record(prime);
  }
}

Status IndexedFile::Impl::begin_batch() {
  if (!is_open()) return set(kNotOpen);
  if (mode == OpenMode::kInput) return set(kNotOutput);
  if (in_batch) return set(kAlreadyOpen);
  int rc = sqlite3_step(begin);
  if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
  sqlite3_reset(begin);
  if (rc != SQLITE_DONE) return set(status_of(rc));
  in_batch = true;
  batch_lost = false;
  batch_changed = false;
  return set(kOk);
}

Status IndexedFile::Impl::end_batch() {
  if (!is_open() || !in_batch) return set(kNotOpen);
  int rc = SQLITE_ABORT;
  if (!batch_lost) {
    rc = sqlite3_step(commit);
    if (rc != SQLITE_DONE) rc = sqlite3_extended_errcode(db);
    sqlite3_reset(commit);
  }
  const bool committed = rc == SQLITE_DONE;
  if (!committed) {
    if (!sqlite3_get_autocommit(db)) {
      sqlite3_step(rollback);
      sqlite3_reset(rollback);
    }
    if (batch_changed) ++own_changes;
  } else if (batch_changed) {
    locks.note_change();
  }
  in_batch = false;
  batch_lost = false;
  batch_changed = false;
  for (const std::string& prime : batch_locks) locks.unlock_record(prime);
  batch_locks.clear();
  return set(committed ? kOk : status_of(rc));
}

void IndexedFile::Impl::abandon_batch() {
  if (!in_batch) return;
  if (!sqlite3_get_autocommit(db)) {
    sqlite3_step(rollback);
    sqlite3_reset(rollback);
  }
  in_batch = false;
  batch_lost = false;
  batch_changed = false;
  batch_locks.clear();  // the locks go with the lock file
}

Status IndexedFile::Impl::lock_for_change(std::string_view prime,
                                          bool* temporary) {
  *temporary = false;
  if (!locks.can_lock_records()) return kOk;
  if (locks.holds(prime)) return kOk;
  switch (locks.lock_record(prime)) {
    case LockFile::Result::kOk: *temporary = true; return kOk;
    case LockFile::Result::kHeldByOther: return kLocked;
    default: return kIoError;
  }
}

Status IndexedFile::Impl::change(const char* record, std::size_t length,
                                 bool is_rewrite) {
  if (!is_open()) return set(kNotOpen);
  if (is_rewrite ? mode != OpenMode::kInputOutput : mode == OpenMode::kInput) {
    return set(is_rewrite ? kNotInputOutput : kNotOutput);
  }
  if (length < desc.min_record_length || length > desc.max_record_length) {
    return set(kBadLength);
  }
  std::string_view prime = key_of(record, KeyRef::kPrime);
  bool temporary = false;
  if (is_rewrite) {
    Status s = lock_for_change(prime, &temporary);
    if (!(s == kOk)) return set(s);
  }
  sqlite3_stmt* st = is_rewrite ? update : insert;
  sqlite3_bind_blob(st, 1, prime.data(), static_cast<int>(prime.size()),
                    SQLITE_STATIC);
  if (desc.alternate_key) {
    std::string_view alt = key_of(record, KeyRef::kAlternate);
    sqlite3_bind_blob(st, 2, alt.data(), static_cast<int>(alt.size()),
                      SQLITE_STATIC);
  }
  sqlite3_bind_blob(st, 3, record, static_cast<int>(length), SQLITE_STATIC);
  int changed = 0;
  int rc = run_write(st, &changed);
  if (temporary) release_change_lock(prime);
  if (rc != SQLITE_DONE) return set(status_of(rc));
  if (changed == 0) return set(kNotFound);
  return set(kOk);
}

Status IndexedFile::Impl::remove(const char* record) {
  if (!is_open()) return set(kNotOpen);
  if (mode != OpenMode::kInputOutput) return set(kNotInputOutput);
  std::string_view prime = key_of(record, KeyRef::kPrime);
  bool temporary = false;
  Status s = lock_for_change(prime, &temporary);
  if (!(s == kOk)) return set(s);
  sqlite3_bind_blob(erase, 1, prime.data(), static_cast<int>(prime.size()),
                    SQLITE_STATIC);
  int changed = 0;
  int rc = run_write(erase, &changed);
  if (temporary) release_change_lock(prime);
  if (rc != SQLITE_DONE) return set(status_of(rc));
  if (changed == 0) return set(kNotFound);
  return set(kOk);
}

// --- the interface -----------------------------------------------------------

IndexedFile::IndexedFile(std::string path, FileDescription description)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(path);
  impl_->desc = description;
}

IndexedFile::~IndexedFile() {
  if (impl_->is_open()) close();
}

Status IndexedFile::open(OpenMode mode, Sharing sharing) {
  return impl_->open(mode, sharing, false);
}

Status IndexedFile::open_or_create(Sharing sharing) {
  return impl_->open(OpenMode::kInputOutput, sharing, true);
}

void IndexedFile::set_journal(Journal journal) { impl_->journal = journal; }

Status IndexedFile::close() {
  if (!impl_->is_open()) return impl_->set(kNotOpen);
  impl_->abandon_batch();
  impl_->close_database();
  impl_->locks.close();
  impl_->drop_position();
  impl_->batch = Impl::Batch{};
  return impl_->set(kOk);
}

bool IndexedFile::is_open() const { return impl_->is_open(); }

Status IndexedFile::read(KeyRef key, char* record, std::size_t* length,
                         bool lock) {
  return impl_->read_keyed(key, record, length, lock);
}

Status IndexedFile::start(KeyRef key, StartOp op, const char* record,
                          std::size_t key_length) {
  Impl& f = *impl_;
  if (!f.is_open()) return f.set(kNotOpen);
  if (f.mode == OpenMode::kOutput) return f.set(kNotInput);
  f.drop_position();
  if (key == KeyRef::kAlternate && !f.desc.alternate_key)
    return f.set(kNotFound);

  // Over the first `key_length` bytes: a prefix p compares like the full
  // keys p+00..00 (for >= and <) and p+FF..FF (for >, <= and the end of =).
  const KeySpec& spec = f.spec(key);
  std::size_t n =
      key_length == 0 ? spec.length : std::min(key_length, spec.length);
  std::string low(record + spec.offset, n);
  std::string high = low;
  low.resize(spec.length, '\0');
  high.resize(spec.length, '\xff');

  Direction dir = kForward;
  bool incl = true;
  const std::string* from = &low;
  switch (op) {
    case StartOp::kEqual:
    case StartOp::kGreaterOrEqual: break;
    case StartOp::kGreater:
      incl = false;
      from = &high;
      break;
    case StartOp::kLess:
      dir = kBackward;
      incl = false;
      break;
    case StartOp::kLessOrEqual:
      dir = kBackward;
      from = &high;
      break;
  }
  int rc = f.fill_batch(key, dir, incl, *from,
                        f.batches_allowed() ? kStartBatch : 1);
  if (rc != SQLITE_DONE) return f.set(status_of(rc));
  if (f.batch.records.empty()) {
    f.batch.valid = false;
    return f.set(kNotFound);
  }
  std::string_view first =
      f.key_of(f.batch.bytes.data() + f.batch.records[0].first, key);
  if (op == StartOp::kEqual && first > std::string_view(high)) {
    f.batch.valid = false;
    return f.set(kNotFound);
  }
  // The record found is read by the next read in either direction.
  f.has_position = true;
  f.position_key = key;
  f.position.assign(first);
  f.inclusive = true;
  return f.set(kOk);
}

Status IndexedFile::read_next(char* record, std::size_t* length) {
  return impl_->read_sequential(kForward, record, length);
}

Status IndexedFile::read_previous(char* record, std::size_t* length) {
  return impl_->read_sequential(kBackward, record, length);
}

Status IndexedFile::write(const char* record, std::size_t length) {
  return impl_->change(record, length, false);
}

Status IndexedFile::rewrite(const char* record, std::size_t length) {
  return impl_->change(record, length, true);
}

Status IndexedFile::remove(const char* record) { return impl_->remove(record); }

Status IndexedFile::commit() {
  if (!impl_->is_open()) return impl_->set(kNotOpen);
  impl_->locks.unlock_all_records_except(impl_->batch_locks);
  return impl_->set(kOk);
}

Status IndexedFile::begin_batch() { return impl_->begin_batch(); }

Status IndexedFile::end_batch() { return impl_->end_batch(); }

bool IndexedFile::in_batch() const { return impl_->in_batch; }

const Status& IndexedFile::status() const { return impl_->status; }

const std::string& IndexedFile::path() const { return impl_->path; }

}  // namespace blz::isam
