/*
 * Serves one indexed file kept as a table inside a database that a host object has open. The part
 * borrows the host's connection: open() checks or makes the table and prepares the statements,
 * reads and scans then step them directly, and changes go through the host's run_change, so that
 * they fall under the host's transactions. SQLite's result codes become outcomes in failed(). The
 * part and the host point at each other between part_opened and part_closed, and a host that
 * closes first cuts the tie with detach, after which the part has neither statements nor
 * connection.
 */
#include "platform/isam/sqlite/sqlite_part.h"

#include <sqlite3.h>

#include "platform/isam/sqlite/sqlite_rows_insert.h"
#include "platform/isam/sqlite/sqlite_schema.h"
#include "platform/isam/sqlite/sqlite_steps.h"

namespace blz::isam {
namespace {

// A part has no record locks.
class NoRecordLocks : public RecordLocks {
 public:
  // Record locks are refused, not silently granted: a caller that ignores available() gets kFailed
  // from lock().
  bool available() const override { return false; }
  Result lock(std::string_view) override { return Result::kFailed; }
  void unlock(std::string_view) override {}
  void unlock_all() override {}
};


}  // namespace

class SqlitePart : public Engine {
 public:
  // Members are initialised in the order they are declared, and that order matters here: table_ is
  // derived from name_ (the parameter has been moved from by then), and rows_insert_ takes table_.
  SqlitePart(SqliteHost& host, std::string name, FileDescription description)
      : host_(&host),
        name_(std::move(name)),
        table_(part_table(name_)),
        desc_(description),
        rows_insert_(table_, description.alternate_key.has_value()) {}
  // After detach() this does nothing more, since the statements and both pointers are already
  // null.
  ~SqlitePart() override { close(); }

  Outcome open(const OpenRequest& request) override;
  void close() override;
  RecordLocks& locks() override { return no_locks_; }

  Outcome read(KeyRef key, std::string_view value,
               std::string* record) override;
  Outcome prime_key_of(std::string_view alternate, std::string* prime) override;
  Outcome scan(const ScanRequest& request, ScannedRecords* out,
               std::int64_t* version) override;

  Outcome insert(std::string_view prime, std::string_view alternate,
                 std::string_view record) override;
  Outcome update(std::string_view prime, std::string_view alternate,
                 std::string_view record, bool* changed) override;
  Outcome erase(std::string_view prime, bool* changed) override;
  // Inside the host's group, runs of inserts go as statements of many rows
  // (sqlite_rows_insert.h).
  void change_each(const std::vector<EngineChange>& changes,
                   std::vector<Outcome>* outcomes,
                   std::vector<bool>* changed) override;

  // The host's group is the part's: IndexedFile never asks a part for one.
  Outcome begin_group() override { return Outcome::kFailed; }
  Outcome commit_group() override { return Outcome::kFailed; }
  void rollback_group() override {}

  std::optional<std::uint64_t> shared_changes() const override {
    return host_ != nullptr ? host_->shared_changes() : std::nullopt;
  }
  std::int64_t data_version() override;
  std::string failure_text() const override { return failure_; }
  std::string failure_cause() const override { return cause_; }

  // The host closes: the statements go, and the part with them.
  void detach() {
    // Statements must go before the host closes its connection, because SQLite refuses to close
    // one that still has prepared statements. With host_ null, a later close() does not call back
    // into the host.
    finalize();
    host_ = nullptr;
    db_ = nullptr;
  }

 private:
  Outcome failed(int rc);
  Outcome blob_by(sqlite3_stmt* st, std::string_view value, std::string* blob);
  Outcome change(sqlite3_stmt* st, bool* changed);
  int prepare_statements(bool writable);
  void finalize();

  // Not owned; null once the host has detached the part.
  SqliteHost* host_;
  sqlite3* db_ = nullptr;  // the host's, while open
  std::string name_;
  std::string table_;
  FileDescription desc_;
  NoRecordLocks no_locks_;
  std::string failure_;
  std::string cause_;

  // Slot 0 looks up by pk, slot 1 by ak. Without an alternate key slot 1 stays null, which blob_by
  // answers with kFailed.
  sqlite3_stmt* read_by_[2] = {};
  sqlite3_stmt* prime_by_alternate_ = nullptr;
  sqlite3_stmt* scan_[2][2][2] = {};  // [key][direction][inclusive]
  // The three change statements stay null when the file is opened for input, and the change
  // methods take that null as kNoPermission.
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* begin_read_ = nullptr;
  sqlite3_stmt* end_read_ = nullptr;
  sqlite3_stmt* data_version_ = nullptr;
  SqliteRowsInsert rows_insert_;
};

Outcome SqlitePart::failed(int rc) {
  if (host_ != nullptr) host_->note_failure(rc, &failure_, &cause_);
  // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
  // 2067 & 0xff is 19, SQLITE_CONSTRAINT. Duplicates are told apart by the full code, so callers
  // must pass extended codes; a bare 19 would come out as kBadRecord.
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      return (rc == SQLITE_CONSTRAINT_PRIMARYKEY ||
              rc == SQLITE_CONSTRAINT_UNIQUE)
                 ? Outcome::kDuplicate
                 : Outcome::kBadRecord;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return Outcome::kNoPermission;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Outcome::kDamaged;
    default: return Outcome::kFailed;
  }
}

Outcome SqlitePart::open(const OpenRequest& request) {
  if (host_ == nullptr) return Outcome::kFailed;
  db_ = host_->connection();
  const bool writable = request.mode != OpenMode::kInput;
  if (writable && !host_->writable()) return Outcome::kNoPermission;
  int rc = SQLITE_OK;
  SchemaCheck check = check_part_schema(db_, name_, desc_, &rc);
  if (rc != SQLITE_OK) return failed(rc);
  if (check == SchemaCheck::kNoSchema && request.create && writable) {
    // Made unless another program made it first: inside the host's open
    // group, or in a transaction of its own.
    rc = host_->run_script(create_part_sql(name_, desc_));
    if (rc != SQLITE_OK && rc != SQLITE_DONE) return failed(rc);
    // Checked again because the table may now be another program's, made with a different
    // description; that ends in kNotOurFile below.
    check = check_part_schema(db_, name_, desc_, &rc);
    if (rc != SQLITE_OK) return failed(rc);
  }
  if (check == SchemaCheck::kNoSchema) return Outcome::kMissing;
  if (check != SchemaCheck::kMatches) return Outcome::kNotOurFile;
  rc = prepare_statements(writable);
  // Statements prepared before the failing one are still held and are released here. The failure
  // is noted first, as further calls on the connection can replace its last error.
  if (rc != SQLITE_OK) {
    const Outcome o = failed(rc);
    finalize();
    return o;
  }
  host_->part_opened(this);
  return Outcome::kOk;
}

// Above the complexity limit on purpose: the statements for each key, direction
// and mode, spelled out as SQLite will see them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int SqlitePart::prepare_statements(bool writable) {
  const bool alt = desc_.alternate_key.has_value();
  int rc = SQLITE_OK;
  // After the first error the remaining calls do nothing, so rc keeps that error and the skipped
  // statements stay null.
  auto add = [&](const std::string& sql, sqlite3_stmt** st) {
    if (rc == SQLITE_OK) {
      rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                              st, nullptr);
    }
  };
  const std::string& t = table_;
  const char* cols[2] = {"pk", "ak"};
  for (int k = 0; k < (alt ? 2 : 1); ++k) {
    const std::string c = cols[k];
    add("SELECT data FROM " + t + " WHERE " + c + "=?1", &read_by_[k]);
    for (int d = 0; d < 2; ++d) {
      for (int incl = 0; incl < 2; ++incl) {
        // For example k=1, d=1, incl=1 gives "WHERE ak<=?1 ORDER BY ak DESC LIMIT ?2". The order
        // follows the direction, so that the limit keeps the rows nearest the starting key.
        const char* op = d == 0 ? (incl ? ">=" : ">") : (incl ? "<=" : "<");
        add("SELECT data FROM " + t + " WHERE " + c + op + "?1 ORDER BY " + c +
                (d == 0 ? "" : " DESC") + " LIMIT ?2",
            &scan_[k][d][incl]);
      }
    }
  }
  if (alt) add("SELECT pk FROM " + t + " WHERE ak=?1", &prime_by_alternate_);
  add("PRAGMA data_version", &data_version_);
  add("BEGIN", &begin_read_);
  add("COMMIT", &end_read_);
  if (writable) {
    // The record is ?3 with or without an alternate key, so insert() and update() bind it at one
    // position for both forms.
    add(alt ? "INSERT INTO " + t + "(pk, ak, data) VALUES(?1, ?2, ?3)"
            : "INSERT INTO " + t + "(pk, data) VALUES(?1, ?3)",
        &insert_);
    add(alt ? "UPDATE " + t + " SET ak=?2, data=?3 WHERE pk=?1"
            : "UPDATE " + t + " SET data=?3 WHERE pk=?1",
        &update_);
    add("DELETE FROM " + t + " WHERE pk=?1", &erase_);
  }
  return rc;
}

// May be called repeatedly and after a partial prepare: finalizing null is harmless, and each
// pointer is cleared so that no statement is finalized twice.
void SqlitePart::finalize() {
  rows_insert_.finalize();
  sqlite3_stmt** all[] = {&read_by_[0], &read_by_[1], &prime_by_alternate_,
                          &insert_,     &update_,     &erase_,
                          &begin_read_, &end_read_,   &data_version_};
  for (sqlite3_stmt** st : all) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  for (auto& by_key : scan_)
    for (auto& by_direction : by_key)
      for (auto& st : by_direction) {
        sqlite3_finalize(st);
        st = nullptr;
      }
}

void SqlitePart::close() {
  finalize();
  // A non-null db_ marks the part as still attached, so a second close() does not tell the host
  // again.
  if (host_ != nullptr && db_ != nullptr) host_->part_closed(this);
  db_ = nullptr;
}

Outcome SqlitePart::blob_by(sqlite3_stmt* st, std::string_view value,
                            std::string* blob) {
  if (db_ == nullptr || st == nullptr) return Outcome::kFailed;
  const int rc = step_blob(db_, st, value, blob);
  if (rc == SQLITE_ROW) return Outcome::kOk;
  return rc == SQLITE_DONE ? Outcome::kNotFound : failed(rc);
}

Outcome SqlitePart::read(KeyRef key, std::string_view value,
                         std::string* record) {
  return blob_by(read_by_[index_of(key)], value, record);
}

Outcome SqlitePart::prime_key_of(std::string_view alternate,
                                 std::string* prime) {
  return blob_by(prime_by_alternate_, alternate, prime);
}

Outcome SqlitePart::scan(const ScanRequest& request, ScannedRecords* out,
                         std::int64_t* version) {
  if (db_ == nullptr) return Outcome::kFailed;
  sqlite3_stmt* st = scan_[index_of(request.key)][index_of(request.direction)]
                          [request.inclusive ? 1 : 0];
  // The version is read in the query's own read transaction, as the
  // host's scans do; inside the host's group in the group's.
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  // With autocommit off a transaction is already open, and SQLite would refuse a nested BEGIN.
  // This BEGIN is deferred: it takes no lock itself, and the first read after it fixes the
  // snapshot.
  if (own_transaction) {
    const int rc = sqlite3_step(begin_read_);
    sqlite3_reset(begin_read_);
    if (rc != SQLITE_DONE) return failed(sqlite3_extended_errcode(db_));
  }
  *version = data_version();
  bind_bytes(st, 1, request.from);
  sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(request.limit));
  const int rc = step_rows(db_, st, out);
  if (own_transaction) {
    // If the COMMIT fails and the transaction is still open, it is rolled back. Left open, it
    // would keep autocommit off, and the next scan would take it for the host's group and skip its
    // own BEGIN.
    if (sqlite3_step(end_read_) != SQLITE_DONE &&
        !sqlite3_get_autocommit(db_)) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_reset(end_read_);
  }
  return rc == SQLITE_DONE ? Outcome::kOk : failed(rc);
}

std::int64_t SqlitePart::data_version() {
  if (db_ == nullptr) return -1;
  std::int64_t v = -1;
  if (sqlite3_step(data_version_) == SQLITE_ROW) {
    v = sqlite3_column_int64(data_version_, 0);
  }
  // The statement was stepped only as far as its row; without the reset it would stay active and
  // hold its read open.
  sqlite3_reset(data_version_);
  return v;
}

Outcome SqlitePart::change(sqlite3_stmt* st, bool* changed) {
  *changed = false;
  if (db_ == nullptr || host_ == nullptr || st == nullptr) {
    // The caller has already bound values, so the statement is reset to leave it ready for its
    // next use.
    if (st != nullptr) sqlite3_reset(st);
    return Outcome::kFailed;
  }
  const int rc = host_->run_change(st, changed);
  return rc == SQLITE_DONE ? Outcome::kOk : failed(rc);
}

Outcome SqlitePart::insert(std::string_view prime, std::string_view alternate,
                           std::string_view record) {
  if (insert_ == nullptr) return Outcome::kNoPermission;
  bind_bytes(insert_, 1, prime);
  if (desc_.alternate_key) bind_bytes(insert_, 2, alternate);
  bind_bytes(insert_, 3, record);
  bool changed = false;
  return change(insert_, &changed);
}

Outcome SqlitePart::update(std::string_view prime, std::string_view alternate,
                           std::string_view record, bool* changed) {
  *changed = false;
  if (update_ == nullptr) return Outcome::kNoPermission;
  bind_bytes(update_, 1, prime);
  if (desc_.alternate_key) bind_bytes(update_, 2, alternate);
  bind_bytes(update_, 3, record);
  return change(update_, changed);
}

// A key that matches no row is no error to SQLite: the statement still ends in SQLITE_DONE, which
// gives kOk, and it is left to *changed to tell the difference. The same holds for update().
Outcome SqlitePart::erase(std::string_view prime, bool* changed) {
  *changed = false;
  if (erase_ == nullptr) return Outcome::kNoPermission;
  bind_bytes(erase_, 1, prime);
  return change(erase_, changed);
}

void SqlitePart::change_each(const std::vector<EngineChange>& changes,
                             std::vector<Outcome>* outcomes,
                             std::vector<bool>* changed) {
  // Statements of many rows are used only inside the host's group; otherwise the base class
  // handles the changes.
  if (db_ == nullptr || host_ == nullptr || insert_ == nullptr ||
      !host_->in_group()) {
    Engine::change_each(changes, outcomes, changed);
    return;
  }
  // The row inserter reaches the part through these three callbacks: one runs a prepared statement
  // under the host, one applies a single change, and one turns a result code into an outcome and
  // notes the failure.
  const SqliteRowsInsert::Engine engine{
      [this](sqlite3_stmt* st, bool* did) { return host_->run_change(st, did); },
      [this](const EngineChange& c, bool* did) { return change_one(c, did); },
      [this](int rc) { return failed(rc); }};
  rows_insert_.change_each(db_, changes, engine, outcomes, changed);
}

// The part keeps a pointer to the host, so the host must outlive it or detach it first.
std::unique_ptr<Engine> make_sqlite_part(SqliteHost& host,
                                         const std::string& name,
                                         const FileDescription& description) {
  return std::make_unique<SqlitePart>(host, name, description);
}

// The class is defined in this source file, so code outside reaches detach() through this
// function.
void detach_sqlite_part(SqlitePart* part) { part->detach(); }

}  // namespace blz::isam
