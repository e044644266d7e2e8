#include "platform/isam/postgres/pg_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "platform/isam/postgres/pg_candidates.h"
#include "platform/isam/postgres/pg_connection.h"
#include "platform/isam/postgres/pg_filter.h"
#include "platform/isam/postgres/pg_schema.h"
#include "platform/isam/progress_ticker.h"

namespace blz::isam {
namespace {

// Session settings: how long a change waits for another's turn before it
// answers "30"; the server's TCP keepalives, so that a client machine that
// vanishes loses its session (and its locks) within about ten seconds; and
// the isolation every statement here is written for.
constexpr const char* kSessionSql =
    "set_config('lock_timeout', '30s', false), "
    "set_config('tcp_keepalives_idle', '5', false), "
    "set_config('tcp_keepalives_interval', '2', false), "
    "set_config('tcp_keepalives_count', '3', false), "
    "set_config('default_transaction_isolation', 'read committed', false)";
// From PostgreSQL 12 on: every statement here is planned once. A scan's
// LIMIT is a parameter, which makes the server's one plan for all values
// look dear and so plan each execution anew, for more than the execution
// costs; the one plan (an index range scan) is right for every value.
//
// Also from 12 on: the server gives up on data its client does not
// acknowledge after ten seconds, as the client does.
constexpr const char* kSettingsFrom12Sql =
    ", set_config('plan_cache_mode', 'force_generic_plan', false)"
    ", set_config('tcp_user_timeout', '10000', false)";
constexpr int kSettingsFrom12 = 120000;
// The first column of the session's settings: whether the catalog is there
// (found through the search path, as every statement finds it).
constexpr const char* kCatalogThereSql =
    "SELECT to_regclass('blz_isam_files') IS NOT NULL, ";

// A search's batches: so many candidates at first, then so many a round
// trip; while the server looks, the search's progress call every so often.
// Raised by every change and every end of a group through any open of this
// process, so that the other opens here drop their records read ahead at
// once; opens in other processes notice through the data version.
std::uint64_t& changes_in_this_process() {
  static std::uint64_t count = 0;
  return count;
}

// A statement that fails sooner than this after it was sent failed because
// the server closed the session (not because nothing came back).
constexpr std::chrono::milliseconds kQuickFailure{2000};
// A connection that could not be made is tried again after this long.
constexpr std::chrono::milliseconds kRetryAfter{1000};

constexpr std::int64_t kFirstCandidates = 16;
constexpr std::int64_t kCandidates = 256;
constexpr int kProgressEveryMs = 20;

// Prepared statements.
constexpr const char* kReadBy[2] = {"read_pk", "read_ak"};
constexpr const char* kPrimeByAlternate = "prime_of";
constexpr const char* kScan[2][2][2] = {  // [key][direction][inclusive]
    {{"scan_pk_up", "scan_pk_from"}, {"scan_pk_down", "scan_pk_to"}},
    {{"scan_ak_up", "scan_ak_from"}, {"scan_ak_down", "scan_ak_to"}}};
constexpr const char* kDataVersion = "data_version";
constexpr const char* kLock = "lock";
constexpr const char* kLockEach = "lock_each";
constexpr const char* kUnlockEach = "unlock_each";
constexpr const char* kInsert = "insert";
constexpr const char* kUpdate = "update";
constexpr const char* kErase = "erase";
constexpr const char* kGroupInsert = "group_insert";
constexpr const char* kGroupInsertMany = "group_insert_many";
constexpr const char* kGroupUpdate = "group_update";
constexpr const char* kGroupErase = "group_erase";
constexpr const char* kRaiseVersion = "raise_version";

const char* column_of(KeyRef k) { return k == KeyRef::kPrime ? "pk" : "ak"; }

// The last part of a path: the file's name in the database.
std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The record locks of one open: advisory locks of its session.
class PgLocks : public RecordLocks {
 public:
  // Takes locks through `run` (which may connect afresh when the session
  // was lost) and gives them back on `connection` as it stands.
  using Run = std::function<PgResult(const char* statement, const PgParams&)>;
  PgLocks(PgConnection& connection, Run run)
      : conn_(connection), run_(std::move(run)) {}

  void attach(std::int64_t file_id) {
    file_id_ = file_id;
    held_.clear();
  }
  void forget() {
    file_id_ = -1;
    held_.clear();
    lost_.clear();
  }

  // The session is gone and with it every lock it held: a change of one of
  // those records is refused until the caller lets go of its lock.
  void session_lost() {
    lost_.insert(held_.begin(), held_.end());
    held_.clear();
  }
  bool lost(std::string_view prime) const {
    return lost_.count(key_of(prime)) != 0;
  }

  bool available() const override { return file_id_ >= 0; }

  Result lock(std::string_view prime) override {
    const std::int64_t key = key_of(prime);
    PgParams p;
    p.number(key);
    PgResult r = run_(kLock, p);
    if (!r) return Result::kFailed;
    if (!pg_bool(r.get(), 0, 0)) return Result::kHeldByOther;
    held_.insert(key);
    return Result::kOk;
  }

  void unlock(std::string_view prime) override {
    unlock_each(std::vector<std::string_view>{prime});
  }

  std::vector<Result> lock_each(
      const std::vector<std::string_view>& primes) override {
    std::vector<std::int64_t> keys;
    keys.reserve(primes.size());
    for (std::string_view prime : primes) keys.push_back(key_of(prime));
    PgParams p;
    p.text(array_of(keys));
    PgResult r = run_(kLockEach, p);
    std::vector<Result> results(primes.size(), Result::kFailed);
    if (!r || PQntuples(r.get()) != static_cast<int>(primes.size())) {
      return results;
    }
    for (std::size_t i = 0; i < primes.size(); ++i) {
      if (pg_bool(r.get(), static_cast<int>(i), 0)) {
        held_.insert(keys[i]);
        results[i] = Result::kOk;
      } else {
        results[i] = Result::kHeldByOther;
      }
    }
    return results;
  }

  void unlock_all() override {
    lost_.clear();
    if (held_.empty()) return;
    std::vector<std::int64_t> keys(held_.begin(), held_.end());
    give_back(keys);
  }

  void unlock_each(const std::vector<std::string_view>& primes) override {
    std::vector<std::int64_t> keys;
    for (std::string_view prime : primes) {
      lost_.erase(key_of(prime));
      auto it = held_.find(key_of(prime));
      if (it == held_.end()) continue;
      keys.push_back(*it);
    }
    if (!keys.empty()) give_back(keys);
  }

 private:
  // FNV-1a over the file number (4 bytes, least significant first) and the
  // prime key: the same on every machine.
  std::int64_t key_of(std::string_view prime) const {
    std::uint64_t h = 14695981039346656037ULL;
    auto add = [&h](unsigned char c) {
      h ^= c;
      h *= 1099511628211ULL;
    };
    for (int i = 0; i < 4; ++i) {
      add(static_cast<unsigned char>(file_id_ >> (8 * i)));
    }
    for (char c : prime) add(static_cast<unsigned char>(c));
    return static_cast<std::int64_t>(h);
  }

  // One unlock per lock taken (a lock taken twice under one key, two keys
  // that happened to hash alike, is held twice by the session).
  static std::string array_of(const std::vector<std::int64_t>& keys) {
    std::string array = "{";
    for (std::int64_t k : keys) {
      if (array.size() > 1) array += ',';
      array += std::to_string(k);
    }
    return array + '}';
  }

  void give_back(const std::vector<std::int64_t>& keys) {
    PgParams p;
    p.text(array_of(keys));
    PgResult r = conn_.run_prepared(kUnlockEach, p);
    // Given back, or the session (and every lock with it) is gone.
    for (std::int64_t k : keys) {
      auto it = held_.find(k);
      if (it != held_.end()) held_.erase(it);
    }
  }

  PgConnection& conn_;
  Run run_;
  std::int64_t file_id_ = -1;
  std::multiset<std::int64_t> held_;
  std::set<std::int64_t> lost_;  // held in a session that is gone
};

class PgEngine : public Engine {
 public:
  PgEngine(const std::string& path, FileDescription description,
           std::string conninfo)
      : name_(name_of(path)),
        desc_(description),
        conninfo_(std::move(conninfo)),
        conn_(own_conn_),
        locks_(conn_, [this](const char* statement, const PgParams& p) {
          return run_read(statement, p);
        }) {}
  // A part of `host` (IndexedFile's parts): the file named "<host's
  // name>#<name>", reached through the host's connection, its changes in
  // the host's change group and counted in the host's data version, its
  // statements prepared under names of its own; no record locks.
  PgEngine(PgEngine& host, const std::string& name, FileDescription description)
      : name_(host.name_ + "#" + name),
        desc_(description),
        conn_(host.conn_),
        locks_(conn_, [this](const char* statement, const PgParams& p) {
          return run_read(statement, p);
        }),
        host_(&host) {}
  ~PgEngine() override { close(); }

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
  void change_each(const std::vector<EngineChange>& changes,
                   std::vector<Outcome>* outcomes,
                   std::vector<bool>* changed) override;

  Outcome begin_group() override;
  Outcome commit_group() override;
  void rollback_group() override;

  std::optional<std::uint64_t> shared_changes() const override {
    return changes_in_this_process();
  }
  std::int64_t data_version() override;
  std::string failure_text() const override { return conn_.failure_text(); }
  std::string take_notice() override { return std::exchange(notice_, {}); }
  std::unique_ptr<Engine> part(const std::string& name,
                               const FileDescription& description) override {
    if (id_ < 0 || host_ != nullptr) return nullptr;
    return std::make_unique<PgEngine>(*this, name, description);
  }

 private:
  // A part's group is its host's; its data version the host's.
  bool group_open() const {
    return host_ != nullptr ? host_->in_group_ : in_group_;
  }
  bool group_lost() const {
    return host_ != nullptr ? host_->group_lost_ : group_lost_;
  }
  void lose_group() { (host_ != nullptr ? host_ : this)->group_lost_ = true; }
  std::int64_t version_id() const {
    return host_ != nullptr ? host_->id_ : id_;
  }
  // The name a statement is prepared under on this connection: a part's
  // carry a prefix of their own.
  const char* st(const char* name) {
    if (prefix_.empty()) return name;
    auto [it, added] = names_.try_emplace(name);
    if (added) it->second = prefix_ + name;
    return it->second.c_str();
  }

  bool has_alternate() const { return desc_.alternate_key.has_value(); }
  const KeySpec& spec(KeyRef k) const {
    return k == KeyRef::kPrime ? desc_.prime_key : *desc_.alternate_key;
  }
  std::string table() const { return records_table(id_); }

  // Finds the file and takes its open lock.
  Outcome look_up(bool exclusive, LookedUp* found);
  // kOk when the records table of file `id` has the columns the statements
  // use; else (kNotOurFile) a table of our name is never emptied or used.
  Outcome check_columns(std::int64_t id);
  // Makes the catalog and the file's row and table unless another program
  // did so first; `*made`: this open made them.
  Outcome create_file(bool* made);
  // kOutput: the file emptied (same description) or made again (another).
  Outcome empty_file();
  Outcome replace_file();
  // Runs statements inside one transaction with the table creator's lock.
  Outcome run_in_schema_transaction(std::vector<PgStep>& steps,
                                    std::vector<PgResult>* results);
  // Its failure: rolled back (or the host's group lost); the outcome.
  Outcome abandon_schema_transaction();
  // Declares the statements of an open (prepared when first run).
  void declare_statements(bool writable);
  // Releases every lock of the session, then ends it.
  void end_session();

  // A session lost while the file is open is made again on the next
  // operation, outside a change group: connected afresh (with a
  // multi-host connection string, to whichever server now takes
  // changes), the file looked up and opened as before. Its record locks
  // went with the old session. kOk, or kFailed with the reason.
  Outcome reconnect();
  // Before an operation: a session the server has closed meanwhile is made
  // again. False (the reason kept) when it was lost and cannot be.
  bool resume();
  // True when the last statement failed because the session was lost, and
  // it can be made again (the file is open, no group holds a transaction).
  // A part's session is its host's: the host makes it again (and a part's
  // statements then fail until the part is opened afresh).
  bool may_reconnect() const {
    return host_ == nullptr && id_ >= 0 && !in_group_ && !conn_.usable();
  }
  // A prepared statement that only reads: after a lost session it is run
  // once more on the new one.
  PgResult run_read(const char* statement, const PgParams& params);
  // A change of this record would be written without the lock the caller
  // took for it (it went with a lost session): refused, with the reason.
  bool lock_lost(std::string_view prime);

  // Runs a search's statement, prepared once for each shape of condition
  // (the last few are kept).
  PgResult run_search(const std::string& sql, const PgParams& params,
                      const std::function<void()>& waiting);

  // A change outside a group (raising the data version with it) or inside.
  PgResult run_change(const char* single, const char* in_group,
                      const PgParams& params);
  // The statement and parameters of one change (outside or inside a group).
  void change_step(const EngineChange& c, PgStep* step) const;
  // Inside a group: the inserts [first, last) as one statement, and what
  // its result says of each.
  void insert_many_step(const std::vector<EngineChange>& changes,
                        std::size_t first, std::size_t last,
                        PgStep* step) const;
  void inserted_many(const std::vector<EngineChange>& changes,
                     std::size_t first, std::size_t last, const PGresult* r,
                     std::vector<Outcome>* outcomes,
                     std::vector<bool>* changed) const;
  // What the result of a change says.
  Outcome change_done(EngineChange::Kind kind, const PGresult* r,
                      bool* changed) const;

  std::string name_;
  FileDescription desc_;
  std::string conninfo_;
  PgConnection own_conn_;  // a part uses its host's
  PgConnection& conn_;
  PgLocks locks_;
  PgEngine* host_ = nullptr;       // a part's host
  std::vector<PgEngine*> parts_;   // a host's open parts
  std::string prefix_;             // a part's statement names
  std::map<std::string, std::string, std::less<>> names_;
  std::int64_t id_ = -1;
  bool folds_exactly_ = false;
  bool writable_ = false;   // as opened: for changes
  bool exclusive_ = false;  // as opened: alone (a part: its open lock)
  std::string notice_;      // for take_notice()
  // When reconnect() failed last.
  std::chrono::steady_clock::time_point failed_at_;

  bool in_group_ = false;
  bool group_lost_ = false;  // the group's transaction was aborted

  // The search statements prepared, by their SQL, newest last.
  std::vector<std::pair<std::string, std::string>> searches_;
  int searches_made_ = 0;
  KeptCandidates kept_;  // of the last search
};

// --- opening -----------------------------------------------------------------

// Above the complexity limit on purpose: the open's steps on the server in
// order, each with its outcome.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Outcome PgEngine::open(const OpenRequest& request) {
  Outcome o = Outcome::kOk;
  if (host_ == nullptr) {
    o = conn_.connect(conninfo_);
  } else if (!conn_.usable() || host_->id_ < 0) {
    o = conn_.fail(Outcome::kFailed, conn_.failure_text());
  }
  if (o != Outcome::kOk) return o;
  folds_exactly_ = encoding_folds_exactly(conn_.server_encoding());
  const bool writable = request.mode != OpenMode::kInput;
  const bool exclusive = request.sharing == Sharing::kExclusive;
  writable_ = writable;
  exclusive_ = exclusive;
  notice_.clear();
  bool made = false;
  LookedUp found;
  o = look_up(exclusive, &found);
  if (o == Outcome::kMissing &&
      (request.create || request.mode == OpenMode::kOutput)) {
    o = create_file(&made);
    if (o == Outcome::kOk) o = look_up(exclusive, &found);
  }
  if (o == Outcome::kOk && !found.locked) o = Outcome::kHeldByOther;
  if (o == Outcome::kOk && found.matches && found.has_table) {
    o = check_columns(found.id);
  }
  if (o == Outcome::kOk) {
    id_ = found.id;
    if (request.mode == OpenMode::kOutput) {
      if (!found.matches || !found.has_table) {
        o = replace_file();
      } else if (!made) {
        o = empty_file();
      }
    } else if (!found.matches || !found.has_table) {
      o = Outcome::kNotOurFile;
    }
  }
  if (o == Outcome::kOk) {
    if (!found.may_read && found.has_table && found.matches) {
      o = conn_.fail(Outcome::kNoPermission,
                     "keine Berechtigung in der Datenbank: die Tabelle " +
                         table() + " darf nicht gelesen werden");
    } else if (writable && found.read_only) {
      o = conn_.fail(Outcome::kNoPermission,
                     "Datenbank nur lesbar: der Server nimmt keine "
                     "\xc3\x84nderungen an");
    } else if (writable && !found.may_write && !made) {
      o = conn_.fail(Outcome::kNoPermission,
                     "keine Berechtigung in der Datenbank: die Tabelle " +
                         table() + " darf nicht ge\xc3\xa4ndert werden");
    }
  }
  if (o == Outcome::kOk && host_ != nullptr) {
    // A part's statements under names of their own (a number for each
    // open in this process: the connection may still hold an earlier
    // open's).
    static std::uint64_t opens = 0;
    prefix_ = "p" + std::to_string(++opens) + "_";
    names_.clear();
  }
  if (o == Outcome::kOk) declare_statements(writable);
  if (o == Outcome::kOk) {
    if (host_ == nullptr) {
      locks_.attach(id_);
    } else {
      host_->parts_.push_back(this);
    }
  } else {
    // Keep the words: ending the session runs a statement of its own.
    const std::string words = conn_.failure_text();
    end_session();
    conn_.fail(o, words);
    id_ = -1;
  }
  return o;
}

Outcome PgEngine::check_columns(std::int64_t id) {
  PgParams p;
  p.bytes("");
  return conn_.run(fits_sql(id, has_alternate()), p) ? Outcome::kOk
                                                     : conn_.last_outcome();
}

Outcome PgEngine::look_up(bool exclusive, LookedUp* found) {
  // The session's settings, and whether the catalog is there: asking a
  // catalog that is not would leave an error in the server's log at every
  // first use of a database.
  std::vector<PgStep> session(1);
  session[0].sql = std::string(kCatalogThereSql) + kSessionSql;
  if (conn_.server_version() >= kSettingsFrom12) {
    session[0].sql += kSettingsFrom12Sql;
  }
  std::vector<PgResult> results;
  if (!conn_.run_batch(session, false, &results)) return conn_.last_outcome();
  if (!pg_bool(results[0].get(), 0, 0)) return Outcome::kMissing;
  PgParams p;
  look_up_params(name_, desc_, exclusive, &p);
  PgResult row = conn_.run(look_up_sql(), p);
  if (!row) {
    // The catalog gone meanwhile: no file. Another table of that name: not
    // ours.
    if (conn_.last_sqlstate() == "42P01") return Outcome::kMissing;
    return conn_.last_outcome();
  }
  *found = read_looked_up(row.get());
  return found->id < 0 ? Outcome::kMissing : Outcome::kOk;
}

Outcome PgEngine::run_in_schema_transaction(std::vector<PgStep>& steps,
                                            std::vector<PgResult>* results) {
  // A part made while its host's change group is open is made inside the
  // group's transaction: there once the group commits.
  std::vector<PgStep> all(2);
  all[0].sql = group_open() ? "SELECT 1" : "BEGIN";
  all[1].sql = "SELECT pg_advisory_xact_lock($1::int, 0)";
  all[1].params.number(kSchemaLockClass);
  for (PgStep& s : steps) all.push_back(std::move(s));
  std::vector<PgResult> r;
  const bool ok = conn_.run_batch(all, true, &r);
  results->clear();
  for (std::size_t i = 2; i < r.size(); ++i)
    results->push_back(std::move(r[i]));
  if (!ok) return abandon_schema_transaction();
  return Outcome::kOk;
}

Outcome PgEngine::abandon_schema_transaction() {
  const Outcome o = conn_.last_outcome();
  const std::string words = conn_.failure_text();
  if (group_open()) {
    lose_group();
  } else {
    conn_.run("ROLLBACK", PgParams{});
  }
  return conn_.fail(o, words);
}

Outcome PgEngine::create_file(bool* made) {
  *made = false;
  std::vector<PgStep> steps(2);
  steps[0].sql = create_catalog_sql();
  steps[1].sql = insert_file_sql();
  insert_file_params(name_, desc_, &steps[1].params);
  std::vector<PgResult> results;
  Outcome o = run_in_schema_transaction(steps, &results);
  if (o != Outcome::kOk) return o;
  if (PQntuples(results[1].get()) == 0) {
    // Another program made it meanwhile: it is used as it is.
    if (group_open()) return Outcome::kOk;
    return conn_.run("COMMIT", PgParams{}) ? Outcome::kOk
                                           : conn_.last_outcome();
  }
  const std::int64_t id = pg_int64(results[1].get(), 0, 0);
  std::vector<PgStep> rest(3);
  rest[0].sql = create_records_sql(id, desc_);
  // A part marks its file as one an older program must leave alone.
  rest[1].sql = host_ != nullptr ? mark_parts_sql() : "SELECT $1::int";
  rest[1].params.number(host_ != nullptr ? host_->id_ : id);
  rest[2].sql = group_open() ? "SELECT 1" : "COMMIT";
  std::vector<PgResult> done;
  if (!conn_.run_batch(rest, true, &done)) return abandon_schema_transaction();
  *made = true;
  return Outcome::kOk;
}

Outcome PgEngine::empty_file() {
  std::vector<PgStep> steps(3);
  steps[0].sql =
      "UPDATE blz_isam_files SET data_version = data_version + 1 "
      "WHERE id = $1::int";
  steps[0].params.number(id_);
  steps[1].sql = "TRUNCATE " + table();
  steps[2].sql = "COMMIT";
  std::vector<PgResult> results;
  return run_in_schema_transaction(steps, &results);
}

Outcome PgEngine::replace_file() {
  std::vector<PgStep> steps(4);
  steps[0].sql = "DROP TABLE IF EXISTS " + table();
  steps[1].sql = describe_file_sql();
  describe_file_params(id_, desc_, &steps[1].params);
  steps[2].sql = create_records_sql(id_, desc_);
  steps[3].sql = "COMMIT";
  std::vector<PgResult> results;
  return run_in_schema_transaction(steps, &results);
}

namespace {

// The statements an open declares, each under its name, prepared on the
// session when first run.
class StatementList {
 public:
  StatementList(PgConnection& connection, std::string prefix)
      : conn_(connection), prefix_(std::move(prefix)) {}
  void add(const char* name, std::string sql, std::vector<Oid> types = {}) {
    conn_.declare(prefix_ + name, std::move(sql), std::move(types));
  }

 private:
  PgConnection& conn_;
  std::string prefix_;
};

// Reads by key, the keyset scans in both directions and the lock calls: what
// every open prepares. `t` is the records' table.
// Above the complexity limit on purpose: the statements for each key and
// direction, spelled out as the server will see them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void add_read_statements(const std::string& t, bool alt, StatementList* list) {
  for (int k = 0; k < (alt ? 2 : 1); ++k) {
    const std::string c = k == 0 ? "pk" : "ak";
    list->add(kReadBy[k],
              "SELECT data FROM " + t + " WHERE " + c + " = $1::bytea");
    for (int d = 0; d < 2; ++d) {
      for (int incl = 0; incl < 2; ++incl) {
        const char* op = d == 0 ? (incl ? ">=" : ">") : (incl ? "<=" : "<");
        list->add(kScan[k][d][incl],
                  "SELECT (SELECT data_version FROM blz_isam_files WHERE id = "
                  "$3::int), data FROM " +
                      t + " WHERE " + c + " " + op + " $1::bytea ORDER BY " +
                      c + (d == 0 ? "" : " DESC") + " LIMIT $2::int8");
      }
    }
  }
  if (alt) {
    list->add(kPrimeByAlternate,
              "SELECT pk FROM " + t + " WHERE ak = $1::bytea");
  }
  list->add(kDataVersion,
            "SELECT data_version FROM blz_isam_files WHERE id = $1::int");
  list->add(kLock, "SELECT pg_try_advisory_lock($1::int8)");
  list->add(kLockEach,
            "SELECT pg_try_advisory_lock(k) FROM unnest($1::int8[]) WITH "
            "ORDINALITY AS t(k, n) ORDER BY n");
  list->add(kUnlockEach,
            "SELECT count(pg_advisory_unlock(k)) FROM unnest($1::int8[]) AS k");
}

// The changes, each alone or within a change group: what an open for
// writing adds.
void add_write_statements(const std::string& t, bool alt, StatementList* list) {
  // Every change takes $1 prime key, $2 alternate key, $3 record, $4 the
  // file's number (typed here, so that a statement may leave some out).
  const std::vector<Oid> types = {kPgBytea, kPgBytea, kPgBytea, kPgInt4};
  // Outside a group each change raises the data version first, in its
  // own statement's transaction; a group raised it at its start.
  const std::string raise =
      "WITH raised AS (UPDATE blz_isam_files SET data_version = "
      "data_version + 1 WHERE id = $4 RETURNING 1) ";
  const std::string after_raise = " AND EXISTS (SELECT 1 FROM raised)";
  const std::string columns = alt ? "(pk, ak, data)" : "(pk, data)";
  const std::string values = alt ? "$1, $2, $3" : "$1, $3";
  // A key that is taken inserts nothing (no error, which would lose a
  // group's transaction).
  list->add(kInsert,
            raise + "INSERT INTO " + t + " " + columns + " SELECT " + values +
                " FROM raised WHERE true ON CONFLICT DO NOTHING",
            types);
  list->add(kGroupInsert,
            "INSERT INTO " + t + " " + columns + " VALUES (" + values +
                ") ON CONFLICT DO NOTHING",
            types);
  // Many records in one statement, in the order given ($1, $2, $3 as
  // arrays): the keys of those inserted come back.
  list->add(
      kGroupInsertMany,
      "INSERT INTO " + t + " " + columns + " SELECT " +
          (alt ? "u.pk, u.ak, u.data" : "u.pk, u.data") +
          " FROM unnest($1, $2, $3) WITH ORDINALITY AS u(pk, ak, data, n) "
          "ORDER BY u.n ON CONFLICT DO NOTHING RETURNING pk, " +
          (alt ? "ak" : "''::bytea"),
      {kPgByteaArray, kPgByteaArray, kPgByteaArray, kPgInt4});
  const std::string set = alt ? "SET ak = $2, data = $3" : "SET data = $3";
  // Outside a group a taken alternate key shows as the server's unique
  // violation; inside one it is looked for first, since an error would
  // lose the group's transaction (nobody else changes the file then). A
  // record that is not there is "not found" however its keys stand.
  list->add(kUpdate,
            raise + "UPDATE " + t + " " + set + " WHERE pk = $1" + after_raise,
            types);
  const std::string taken =
      alt ? "EXISTS (SELECT 1 FROM " + t + " WHERE ak = $2 AND pk <> $1)"
          : "false";
  list->add(kGroupUpdate,
            "WITH taken AS (SELECT " + taken + " AS yes), done AS (UPDATE " +
                t + " " + set +
                " WHERE pk = $1 AND NOT (SELECT yes FROM taken) RETURNING 1) "
                "SELECT (SELECT yes FROM taken) AND EXISTS (SELECT 1 FROM " +
                t + " WHERE pk = $1), (SELECT count(*) FROM done)",
            types);
  list->add(kErase, raise + "DELETE FROM " + t + " WHERE pk = $1" + after_raise,
            types);
  list->add(kGroupErase, "DELETE FROM " + t + " WHERE pk = $1", types);
  list->add(kRaiseVersion,
            "UPDATE blz_isam_files SET data_version = data_version + 1 "
            "WHERE id = $1::int");
}

}  // namespace

void PgEngine::declare_statements(bool writable) {
  StatementList list(conn_, prefix_);
  add_read_statements(table(), has_alternate(), &list);
  if (writable) add_write_statements(table(), has_alternate(), &list);
}

void PgEngine::end_session() {
  if (host_ != nullptr) {
    // A part: its open lock goes, the host's session stays.
    if (id_ >= 0 && conn_.usable()) {
      PgParams p;
      p.number(kOpenLockClass).number(id_);
      conn_.run(exclusive_ ? "SELECT pg_advisory_unlock($1::int, $2::int)"
                           : "SELECT pg_advisory_unlock_shared($1::int, "
                             "$2::int)",
                p);
    }
    std::erase(host_->parts_, this);
    return;
  }
  // The parts go first, with the session.
  while (!parts_.empty()) parts_.back()->close();
  // The locks go now, before this returns: the server ends a session only
  // a moment after its client has gone.
  if (conn_.usable()) conn_.run("SELECT pg_advisory_unlock_all()", PgParams{});
  conn_.close();
}

Outcome PgEngine::reconnect() {
  // One operation may ask more than once (the data version, then the
  // records); a connection that could not be made is not tried again for
  // a moment, so that no key waits for several connect timeouts.
  const auto now = std::chrono::steady_clock::now();
  if (now - failed_at_ < kRetryAfter) return Outcome::kFailed;
  locks_.session_lost();
  searches_.clear();  // prepared in the old session
  Outcome o = conn_.connect(conninfo_);
  LookedUp found;
  if (o == Outcome::kOk) {
    folds_exactly_ = encoding_folds_exactly(conn_.server_encoding());
    o = look_up(exclusive_, &found);
  }
  if (o == Outcome::kOk) {
    if (found.id != id_ || !found.matches || !found.has_table) {
      o = conn_.fail(Outcome::kFailed,
                     "Datei in der Datenbank inzwischen neu angelegt");
    } else if (!found.locked) {
      o = conn_.fail(Outcome::kFailed,
                     "Datei in der Datenbank von einem anderen Programm "
                     "allein belegt");
    } else if (writable_ && found.read_only) {
      o = conn_.fail(Outcome::kFailed,
                     "Datenbank nur lesbar: der Server nimmt keine "
                     "\xc3\x84nderungen an");
    }
  }
  if (o == Outcome::kOk) declare_statements(writable_);
  if (o != Outcome::kOk) {
    // Keep the words: ending the session runs a statement of its own.
    const std::string words =
        "Verbindung zum Datenbankserver verloren; " + conn_.failure_text();
    end_session();
    conn_.fail(Outcome::kFailed, words);
    failed_at_ = std::chrono::steady_clock::now();
    return Outcome::kFailed;
  }
  notice_ = "Verbindung zum Datenbankserver war unterbrochen: neu verbunden";
  return Outcome::kOk;
}

bool PgEngine::resume() {
  conn_.notice_loss();
  if (!may_reconnect()) return true;  // a statement will tell what is wrong
  return reconnect() == Outcome::kOk;
}

PgResult PgEngine::run_read(const char* statement, const PgParams& params) {
  if (!resume()) return nullptr;
  const auto started = std::chrono::steady_clock::now();
  PgResult r = conn_.run_prepared(statement, params);
  // A server that closed the session answers at once, and the read is made
  // again on a new one. One that did not answer for seconds (a network
  // cut) is left to the next operation, so that no key waits twice as long.
  if (!r && may_reconnect() &&
      std::chrono::steady_clock::now() - started < kQuickFailure &&
      reconnect() == Outcome::kOk) {
    r = conn_.run_prepared(statement, params);
  }
  return r;
}

bool PgEngine::lock_lost(std::string_view prime) {
  if (!locks_.lost(prime)) return false;
  conn_.fail(Outcome::kFailed,
             "Sperre mit der Verbindung zum Datenbankserver verloren: nicht "
             "gespeichert");
  return true;
}

void PgEngine::close() {
  if (host_ == nullptr && in_group_) rollback_group();
  if (host_ != nullptr && id_ < 0) return;  // a part not open
  end_session();
  locks_.forget();
  searches_.clear();
  kept_.clear();
  id_ = -1;
}

// --- reading -----------------------------------------------------------------

Outcome PgEngine::read(KeyRef key, std::string_view value,
                       std::string* record) {
  PgParams p;
  p.bytes(value);
  PgResult r = run_read(st(kReadBy[index_of(key)]), p);
  if (!r) return conn_.last_outcome();
  if (PQntuples(r.get()) == 0) return Outcome::kNotFound;
  record->assign(pg_bytes(r.get(), 0, 0));
  return Outcome::kOk;
}

Outcome PgEngine::prime_key_of(std::string_view alternate, std::string* prime) {
  PgParams p;
  p.bytes(alternate);
  PgResult r = run_read(st(kPrimeByAlternate), p);
  if (!r) return conn_.last_outcome();
  if (PQntuples(r.get()) == 0) return Outcome::kNotFound;
  prime->assign(pg_bytes(r.get(), 0, 0));
  return Outcome::kOk;
}

Outcome PgEngine::scan(const ScanRequest& request, ScannedRecords* out,
                       std::int64_t* version) {
  PgParams p;
  p.bytes(request.from)
      .number(static_cast<std::int64_t>(request.limit))
      .number(version_id());
  PgResult r = run_read(
      st(kScan[index_of(request.key)][index_of(request.direction)]
              [request.inclusive ? 1 : 0]),
      p);
  if (!r) return conn_.last_outcome();
  const int n = PQntuples(r.get());
  for (int i = 0; i < n; ++i) {
    out->append(PQgetvalue(r.get(), i, 1),
                static_cast<std::size_t>(PQgetlength(r.get(), i, 1)));
  }
  // An empty answer carries no version: the records (none) are then not
  // trusted past the read-ahead's window.
  *version = n > 0 && !pg_null(r.get(), 0, 0) ? pg_int64(r.get(), 0, 0) : -1;
  return Outcome::kOk;
}

std::int64_t PgEngine::data_version() {
  PgParams p;
  p.number(version_id());
  PgResult r = run_read(st(kDataVersion), p);
  if (!r || PQntuples(r.get()) == 0) return -1;
  return pg_int64(r.get(), 0, 0);
}

// Above the size and complexity limit on purpose: the server's pre-filtered
// search and its pages, kept together with the filter's calls.
// NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
std::optional<Outcome> PgEngine::find(const ScanRequest& request,
                                      const RecordFilter& filter,
                                      std::string* record) {
  if (host_ != nullptr) return std::nullopt;  // a part: read through
  const KeySpec& ks = spec(request.key);
  const std::string c = column_of(request.key);
  std::string last(ks.length, '\xff');
  if (filter.last_key) {
    last = filter.last_key->substr(0, ks.length);
    last.resize(ks.length, '\xff');
  }
  std::string from(request.from);
  bool inclusive = request.inclusive;
  // A few candidates first (a search that finds one near its start sends
  // little), then more at a time; a search that gathers many (find_each)
  // asks for them at once, so that a directory with fewer hits is answered
  // in one round trip.
  std::int64_t wanted = std::clamp(
      static_cast<std::int64_t>(filter.expected_shown), kFirstCandidates,
      kCandidates);
  ProgressTicker ticker(filter.progress);
  // The search as the candidates kept from the last one know it: its key,
  // condition and last key.
  PgParams shape;
  shape.bytes("").bytes(last).number(0);
  std::string signature = c + filter_sql(filter.any_of, folds_exactly_, &shape);
  for (int i = 1; i < shape.count(); ++i) {
    if (i == 2) continue;
    const std::size_t n = shape.formats()[i] != 0
                              ? static_cast<std::size_t>(shape.lengths()[i])
                              : std::strlen(shape.values()[i]);
    signature += '\0' + std::to_string(n) + ':';
    signature.append(shape.values()[i], n);
  }
  const std::uint64_t changes = changes_in_this_process();
  if (kept_.usable(signature, from, inclusive, changes)) {
    while (const KeptCandidates::Row* row = kept_.next()) {
      ticker.tick();
      if (filter.accepts(row->record, row->key)) {
        kept_.accepted(row->key);
        record->assign(row->record);
        return Outcome::kOk;
      }
    }
    if (kept_.complete()) return Outcome::kNotFound;
    from = kept_.through();
    wanted = kCandidates;
  }
  kept_.clear();
  for (;;) {
    const auto asked_at = KeptCandidates::Clock::now();
    // The records from the position on, up to the last key, that may pass
    // the filter, in key order: the server scans as far as it takes to find
    // them ($1 from, $2 last key, $3 how many).
    PgParams p;
    p.bytes(from).bytes(last).number(wanted);
    const std::string condition = filter_sql(filter.any_of, folds_exactly_, &p);
    const std::string sql = "SELECT data, " + c + " FROM " + table() +
                            " WHERE " + c + (inclusive ? " >= " : " > ") +
                            "$1::bytea AND " + c + " <= $2::bytea AND (" +
                            condition + ") ORDER BY " + c + " LIMIT $3::int8";
    if (!resume()) return conn_.last_outcome();
    const auto started = std::chrono::steady_clock::now();
    PgResult r = run_search(sql, p, [&ticker] { ticker.look(); });
    // As run_read: once more on a new session after the server closed it.
    if (!r && may_reconnect() &&
        std::chrono::steady_clock::now() - started < kQuickFailure &&
        reconnect() == Outcome::kOk) {
      r = run_search(sql, p, [&ticker] { ticker.look(); });
    }
    if (!r) return conn_.last_outcome();
    ticker.look();
    const int n = PQntuples(r.get());
    for (int i = 0; i < n; ++i) {
      ticker.tick();
      const std::string_view candidate = pg_bytes(r.get(), i, 0);
      if (filter.accepts(candidate, pg_bytes(r.get(), i, 1))) {
        record->assign(candidate);
        // The rest, for a search that goes on from here.
        std::vector<KeptCandidates::Row> rest;
        for (int j = i + 1; j < n; ++j)
          rest.push_back({std::string(pg_bytes(r.get(), j, 0)),
                          std::string(pg_bytes(r.get(), j, 1))});
        kept_.keep(std::move(signature), std::move(rest),
                   std::string(pg_bytes(r.get(), i, 1)), n < wanted,
                   std::string(pg_bytes(r.get(), n - 1, 1)), changes, asked_at);
        return Outcome::kOk;
      }
    }
    if (n < wanted) return Outcome::kNotFound;  // none further up
    from.assign(pg_bytes(r.get(), n - 1, 1));
    inclusive = false;
    wanted = kCandidates;
  }
}

PgResult PgEngine::run_search(const std::string& sql, const PgParams& params,
                              const std::function<void()>& waiting) {
  constexpr std::size_t kKept = 8;
  auto it = std::find_if(searches_.begin(), searches_.end(),
                         [&](const auto& s) { return s.first == sql; });
  if (it == searches_.end()) {
    if (searches_.size() == kKept) {
      conn_.undeclare(searches_.front().second);
      searches_.erase(searches_.begin());
    }
    // Prepared with its first execution, in the same round trip.
    const std::string name = "search_" + std::to_string(++searches_made_);
    conn_.declare(name, sql);
    searches_.emplace_back(sql, name);
    it = searches_.end() - 1;
  }
  return conn_.run_prepared_waiting(it->second.c_str(), params, waiting,
                                    kProgressEveryMs);
}

// --- changing ----------------------------------------------------------------

PgResult PgEngine::run_change(const char* single, const char* in_group,
                              const PgParams& params) {
  ++changes_in_this_process();
  // A change is never sent twice: it may have been done before the answer
  // was lost. Only a session found closed before it is made again.
  if (!resume()) return nullptr;
  if (group_open() && group_lost()) {
    conn_.fail(Outcome::kFailed, conn_.failure_text());
    return nullptr;
  }
  PgResult r = conn_.run_prepared(st(group_open() ? in_group : single), params);
  if (!r && group_open()) lose_group();  // the transaction is aborted
  return r;
}

void PgEngine::change_step(const EngineChange& c, PgStep* step) const {
  using Kind = EngineChange::Kind;
  step->prepared = true;
  const bool group = group_open();
  step->sql = c.kind == Kind::kInsert   ? (group ? kGroupInsert : kInsert)
              : c.kind == Kind::kUpdate ? (group ? kGroupUpdate : kUpdate)
                                        : (group ? kGroupErase : kErase);
  step->sql = prefix_ + step->sql;
  step->params.bytes(c.prime).bytes(c.alternate).bytes(c.record).number(
      version_id());
}

Outcome PgEngine::change_done(EngineChange::Kind kind, const PGresult* r,
                              bool* changed) const {
  *changed = false;
  if (kind == EngineChange::Kind::kUpdate && group_open()) {
    if (pg_bool(r, 0, 0)) return Outcome::kDuplicate;
    *changed = pg_int64(r, 0, 1) > 0;
    return Outcome::kOk;
  }
  *changed = std::strcmp(PQcmdTuples(const_cast<PGresult*>(r)), "0") != 0;
  // An insert that inserted nothing: one of its keys is taken.
  if (kind == EngineChange::Kind::kInsert && !*changed) {
    return Outcome::kDuplicate;
  }
  return Outcome::kOk;
}

Outcome PgEngine::insert(std::string_view prime, std::string_view alternate,
                         std::string_view record) {
  bool changed = false;
  PgStep step;
  change_step({EngineChange::Kind::kInsert, prime, alternate, record}, &step);
  PgResult r = run_change(kInsert, kGroupInsert, step.params);
  if (!r) return conn_.last_outcome();
  return change_done(EngineChange::Kind::kInsert, r.get(), &changed);
}

Outcome PgEngine::update(std::string_view prime, std::string_view alternate,
                         std::string_view record, bool* changed) {
  *changed = false;
  PgStep step;
  change_step({EngineChange::Kind::kUpdate, prime, alternate, record}, &step);
  // The session made again first, so that a lock it lost is known.
  if (!resume() || lock_lost(prime)) return Outcome::kFailed;
  PgResult r = run_change(kUpdate, kGroupUpdate, step.params);
  if (!r) return conn_.last_outcome();
  return change_done(EngineChange::Kind::kUpdate, r.get(), changed);
}

Outcome PgEngine::erase(std::string_view prime, bool* changed) {
  *changed = false;
  PgStep step;
  change_step({EngineChange::Kind::kErase, prime, {}, {}}, &step);
  if (!resume() || lock_lost(prime)) return Outcome::kFailed;
  PgResult r = run_change(kErase, kGroupErase, step.params);
  if (!r) return conn_.last_outcome();
  return change_done(EngineChange::Kind::kErase, r.get(), changed);
}

// Above the complexity limit on purpose: the changes sent in batches of
// steps (a run of inserts one statement inside a group), each answered in
// order, alone or as part of the group.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void PgEngine::change_each(const std::vector<EngineChange>& changes,
                           std::vector<Outcome>* outcomes,
                           std::vector<bool>* changed) {
  ++changes_in_this_process();
  // So many a round trip: the batch and its answers stay small.
  constexpr std::size_t kPerTrip = 1000;
  outcomes->assign(changes.size(), Outcome::kFailed);
  changed->assign(changes.size(), false);
  if (!resume()) return;
  for (const EngineChange& c : changes) {
    if (c.kind != EngineChange::Kind::kInsert && lock_lost(c.prime)) return;
  }
  for (std::size_t from = 0; from < changes.size(); from += kPerTrip) {
    if (group_open() && group_lost()) {
      conn_.fail(Outcome::kFailed, conn_.failure_text());
      return;
    }
    const std::size_t to = std::min(changes.size(), from + kPerTrip);
    // One step per change; inside a group, a run of inserts is one
    // statement (the group is one transaction anyway).
    std::vector<PgStep> steps;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // [first, last)
    for (std::size_t i = from; i < to;) {
      std::size_t end = i + 1;
      if (group_open() && changes[i].kind == EngineChange::Kind::kInsert) {
        while (end < to && changes[end].kind == EngineChange::Kind::kInsert) {
          ++end;
        }
      }
      steps.emplace_back();
      if (end - i > 1) {
        insert_many_step(changes, i, end, &steps.back());
      } else {
        change_step(changes[i], &steps.back());
      }
      spans.emplace_back(i, end);
      i = end;
    }
    // Outside a group each change is its own transaction; inside, part of
    // the group's, which a failure loses.
    std::vector<PgResult> results;
    std::vector<Outcome> got;
    conn_.run_batch(steps, group_open(), &results, &got);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const auto [first, last] = spans[k];
      const PgResult& r = results[k];
      if (!r) {
        for (std::size_t i = first; i < last; ++i) (*outcomes)[i] = got[k];
        if (group_open()) lose_group();
        continue;
      }
      if (last - first > 1) {
        inserted_many(changes, first, last, r.get(), outcomes, changed);
        continue;
      }
      bool did = false;
      (*outcomes)[first] = change_done(changes[first].kind, r.get(), &did);
      (*changed)[first] = did;
    }
  }
}

void PgEngine::insert_many_step(const std::vector<EngineChange>& changes,
                                std::size_t first, std::size_t last,
                                PgStep* step) const {
  std::vector<std::string_view> primes, alternates, records;
  for (std::size_t i = first; i < last; ++i) {
    primes.push_back(changes[i].prime);
    alternates.push_back(changes[i].alternate);
    records.push_back(changes[i].record);
  }
  step->prepared = true;
  step->sql = prefix_ + kGroupInsertMany;
  step->params.bytes_array(primes)
      .bytes_array(alternates)
      .bytes_array(records)
      .number(version_id());
}

void PgEngine::inserted_many(const std::vector<EngineChange>& changes,
                             std::size_t first, std::size_t last,
                             const PGresult* r, std::vector<Outcome>* outcomes,
                             std::vector<bool>* changed) const {
  // The keys of each record inserted came back; of records with the same
  // two keys only the first can have been inserted.
  std::multiset<std::pair<std::string_view, std::string_view>> back;
  for (int row = 0; row < PQntuples(r); ++row) {
    back.emplace(pg_bytes(r, row, 0), pg_bytes(r, row, 1));
  }
  for (std::size_t i = first; i < last; ++i) {
    auto it = back.find({changes[i].prime, changes[i].alternate});
    const bool inserted = it != back.end();
    if (inserted) back.erase(it);
    (*outcomes)[i] = inserted ? Outcome::kOk : Outcome::kDuplicate;
    (*changed)[i] = inserted;
  }
}

Outcome PgEngine::begin_group() {
  if (!resume()) return conn_.last_outcome();
  // BEGIN, then the data version raised: the row lock that keeps the
  // others' changes waiting until the group ends.
  std::vector<PgStep> steps(2);
  steps[0].sql = "BEGIN";
  steps[1].sql = kRaiseVersion;
  steps[1].prepared = true;
  steps[1].params.number(id_);
  std::vector<PgResult> results;
  if (!conn_.run_batch(steps, true, &results)) {
    const Outcome o = conn_.last_outcome();
    const std::string words = conn_.failure_text();
    conn_.run("ROLLBACK", PgParams{});
    return conn_.fail(o, words);
  }
  in_group_ = true;
  group_lost_ = false;
  return Outcome::kOk;
}

Outcome PgEngine::commit_group() {
  ++changes_in_this_process();
  Outcome o = Outcome::kOk;
  if (group_lost_) {
    const std::string words = conn_.failure_text();
    conn_.run("ROLLBACK", PgParams{});
    o = conn_.fail(Outcome::kFailed, words);
  } else {
    PgResult r = conn_.run("COMMIT", PgParams{});
    if (!r) {
      o = conn_.last_outcome();
    } else if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
      o = conn_.fail(Outcome::kFailed,
                     "Fehler des Datenbankservers: die \xc3\x84nderungen "
                     "wurden zur\xc3\xbc"
                     "ckgenommen");
    }
  }
  in_group_ = false;
  group_lost_ = false;
  return o;
}

void PgEngine::rollback_group() {
  ++changes_in_this_process();
  if (conn_.usable()) conn_.run("ROLLBACK", PgParams{});
  in_group_ = false;
  group_lost_ = false;
}

}  // namespace

std::unique_ptr<Engine> make_pg_engine(const std::string& path,
                                       const FileDescription& description,
                                       const std::string& conninfo) {
  return std::make_unique<PgEngine>(path, description, conninfo);
}

}  // namespace blz::isam
