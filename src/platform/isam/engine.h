// The seam between an indexed file and the store that keeps its records.
//
// IndexedFile (indexed_file.h) holds everything that is the same whatever
// keeps the records: the checks of the open mode, the position for read
// next/previous and its keyset rule, the read-ahead and how long it is
// trusted, which record locks this open holds and which a change group
// keeps, and the file statuses. An Engine stores and finds records, runs
// changes as transactions, takes record locks for one open of the file and
// tells when the file may have changed. Engines: SQLite
// (sqlite/sqlite_engine.h) and PostgreSQL (postgres/pg_engine.h), each
// registered with its kind of store in store_kinds.cc.
//
// An engine answers with an Outcome, never with a file status: which status
// an outcome becomes depends on the operation (a rewrite of no record is
// "23", a failed open of a file that is there "37"), and that is decided in
// one place for every engine.
#ifndef BLZ_PLATFORM_ISAM_ENGINE_H_
#define BLZ_PLATFORM_ISAM_ENGINE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/isam/indexed_file.h"
#include "platform/isam/read_ahead.h"

namespace blz::isam {

// Where a key or a direction stands in an engine's tables of statements:
// 0 the prime key and forward, 1 the alternate key and backward.
inline int index_of(KeyRef k) { return k == KeyRef::kPrime ? 0 : 1; }
inline int index_of(Direction d) { return d == Direction::kForward ? 0 : 1; }

enum class Outcome {
  kOk,
  kNotFound,      // no record with this key
  kDuplicate,     // the prime or the alternate key belongs to another record
  kBadRecord,     // the record breaks the description (its length)
  kMissing,       // open: the file does not exist
  kNoPermission,  // open or change: this user may not (or the medium is
                  // read-only)
  kNotOurFile,    // open: not an indexed file of this description
  kHeldByOther,   // open: another open holds the file exclusively
  kSymlink,       // open: a file of the indexed file is a symbolic link
  kDamaged,       // the stored file is damaged (or empty where it must not be)
  kFailed,        // anything else: the store failed or stayed busy
};

// Record locks of one open of a file. A lock belongs to the open, not to the
// process: two opens in one process exclude each other. Locks never wait,
// and they vanish when the open is closed or its process ends. Which locks
// are held is kept by IndexedFile; an implementation only takes and gives
// back.
class RecordLocks {
 public:
  enum class Result { kOk, kHeldByOther, kFailed };
  virtual ~RecordLocks() = default;
  // False when this open cannot lock records (open for input where no lock
  // can be written); a locked read is then a plain read.
  virtual bool available() const = 0;
  // Locks the record with this prime key for this open; kOk also when this
  // open holds it already.
  virtual Result lock(std::string_view prime_key) = 0;
  // Releases one lock of this open (nothing when it is not held).
  virtual void unlock(std::string_view prime_key) = 0;
  // Releases every record lock of this open.
  virtual void unlock_all() = 0;
  // Releases these locks of this open (one request, where the locks live on
  // a server).
  virtual void unlock_each(const std::vector<std::string_view>& prime_keys) {
    for (std::string_view k : prime_keys) unlock(k);
  }
  // Locks these records, as lock() would each: one result per key (one
  // request, where the locks live on a server).
  virtual std::vector<Result> lock_each(
      const std::vector<std::string_view>& prime_keys) {
    std::vector<Result> results;
    results.reserve(prime_keys.size());
    for (std::string_view k : prime_keys) results.push_back(lock(k));
    return results;
  }
};

// One change of Engine::change_each.
struct EngineChange {
  enum class Kind { kInsert, kUpdate, kErase };
  Kind kind;
  std::string_view prime;
  std::string_view alternate;  // empty for kErase
  std::string_view record;     // empty for kErase
};

// What a scan reads: up to `limit` records in the order of `key`, forward
// from `from` (the records above it, or from it on when `inclusive`) or
// backward (below it, or from it down).
struct ScanRequest {
  KeyRef key;
  Direction direction;
  bool inclusive;
  std::string_view from;
  std::size_t limit;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // --- opening ---------------------------------------------------------

  struct OpenRequest {
    OpenMode mode;
    Sharing sharing;
    // open_or_create: a missing file (or one a creator left without its
    // tables for an instant) is given its description, never emptied.
    bool create;
    Journal journal;  // what the engine may use it for is its own
  };
  // Opens the file for this open, with the open lock of `sharing`. kOutput
  // leaves an empty file of the description. The description is valid.
  virtual Outcome open(const OpenRequest& request) = 0;
  // Rolls back an open change group and closes; the record locks go too.
  virtual void close() = 0;

  // The record locks of this open (while it is open).
  virtual RecordLocks& locks() = 0;

  // --- reading ---------------------------------------------------------

  // The record whose `key` is `value`: kOk with it in `*record`, or
  // kNotFound. Inside a change group it sees the group's changes.
  virtual Outcome read(KeyRef key, std::string_view value,
                       std::string* record) = 0;
  // The prime key of the record with this alternate key (kNotFound).
  virtual Outcome prime_key_of(std::string_view alternate,
                               std::string* prime) = 0;
  // Appends to `out` what `request` asks for, read from one consistent
  // view of the file, and leaves in `*version` the data version of that
  // view (see data_version; -1 when the engine cannot tell). Inside a
  // change group the view is the group's.
  virtual Outcome scan(const ScanRequest& request, ScannedRecords* out,
                       std::int64_t* version) = 0;

  // A search (IndexedFile::find_next) run by the engine itself, where it
  // can do better than reading every record out through scan(): from
  // `request` (forward; its limit does not count), the records up to
  // filter.last_key that may pass filter.any_of are shown to filter.accept
  // (their keys to filter.accept_key when it is set) in key order until it
  // accepts one, with filter.progress called as
  // find_next promises, all from views of the file that neither skip nor
  // repeat a record. kOk with the accepted record in `*record`, kNotFound
  // when there is none. nullopt: the engine leaves the search to
  // IndexedFile, which reads the records through scan().
  virtual std::optional<Outcome> find(const ScanRequest& request,
                                      const RecordFilter& filter,
                                      std::string* record) {
    (void)request;
    (void)filter;
    (void)record;
    return std::nullopt;
  }

  // --- changing --------------------------------------------------------

  // Each change is its own durable transaction, or part of the open change
  // group. `alternate` is empty when the description has no alternate key.
  // update and erase leave in `*changed` whether a record was there to be
  // changed (false: kOk, but no record with that prime key).
  virtual Outcome insert(std::string_view prime, std::string_view alternate,
                         std::string_view record) = 0;
  virtual Outcome update(std::string_view prime, std::string_view alternate,
                         std::string_view record, bool* changed) = 0;
  virtual Outcome erase(std::string_view prime, bool* changed) = 0;

  // Makes the changes in this order, as insert, update and erase would one
  // after another (each its own transaction, or part of the open change
  // group): one outcome each in `*outcomes`, and in `*changed` whether it
  // changed a row. An engine on a server sends them together; this one
  // makes them one by one.
  virtual void change_each(const std::vector<EngineChange>& changes,
                           std::vector<Outcome>* outcomes,
                           std::vector<bool>* changed) {
    outcomes->clear();
    changed->clear();
    for (const EngineChange& c : changes) {
      bool did = false;
      outcomes->push_back(change_one(c, &did));
      changed->push_back(did);
    }
  }
  // One change of change_each, by insert, update or erase.
  Outcome change_one(const EngineChange& c, bool* changed) {
    *changed = false;
    switch (c.kind) {
      case EngineChange::Kind::kInsert: {
        const Outcome o = insert(c.prime, c.alternate, c.record);
        *changed = o == Outcome::kOk;
        return o;
      }
      case EngineChange::Kind::kUpdate:
        return update(c.prime, c.alternate, c.record, changed);
      case EngineChange::Kind::kErase:
        return erase(c.prime, changed);
    }
    return Outcome::kFailed;
  }

  // A change group: the changes up to commit_group are one transaction.
  // When a change in it fails so that the whole transaction is lost, the
  // later changes answer kFailed and commit_group too; after a failed
  // commit_group nothing of the group is in the file.
  virtual Outcome begin_group() = 0;
  virtual Outcome commit_group() = 0;
  virtual void rollback_group() = 0;

  // --- read views ------------------------------------------------------

  // A read view: from begin_view to end_view, read, scan, find and
  // data_version see the file as it was when the view began (one read
  // transaction, so that the reads of a page turn lock and check the file
  // once, not once each). The data version of the view, or nullopt when
  // this engine or file keeps no views (every call then reads on its own).
  // A view is ended by end_view and, before they begin, by every change and
  // change group; IndexedFile ends it before a read that must see the file
  // as it is now, and never leaves one open when it returns to a caller
  // that may wait (commit, close).
  virtual std::optional<std::int64_t> begin_view() { return std::nullopt; }
  virtual void end_view() {}

  // --- change tracking, for the read-ahead -----------------------------

  // A count that every committed change of every open of the file raises,
  // read without any I/O; nullopt when the engine has none (then every read
  // next/previous asks the engine again).
  virtual std::optional<std::uint64_t> shared_changes() const = 0;
  // The version of the data as this open sees it: it moves with every
  // change committed through another open. May cost a little I/O; asked
  // when records read ahead have been trusted on the count alone for a
  // few milliseconds. -1 when the engine cannot tell. (An engine without a
  // count of its own can answer a constant there and rely on this.)
  virtual std::int64_t data_version() = 0;

  // The engine's own words for its last failure (SQLite's message, a
  // server's text); empty when it has none.
  virtual std::string failure_text() const = 0;

  // What the user should be told of that went right after all (a server
  // connection that was lost and made again), in German words, once:
  // empty afterwards, and when there is nothing to tell.
  virtual std::string take_notice() { return {}; }
  // After an open refused with kSymlink: the file of the indexed file that
  // was refused (the database, a journal, the lock file), as failure_text()
  // says what it is; "" when the engine does not tell.
  virtual std::string refused_file() const { return {}; }
  // What caused the last failure, in German words (UTF-8), where the
  // engine can tell it from the system's answer: a full disk, an
  // input/output error, a file size limit, a damaged file. Empty otherwise.
  virtual std::string failure_cause() const { return {}; }

  // Looks the stored file over for damage (SQLite's integrity_check);
  // kOk, kDamaged, or kFailed when it cannot be read. A server keeps its
  // own files whole: kOk.
  virtual Outcome check_integrity() { return Outcome::kOk; }

  // Removes the stored file (with the files beside it) while this open
  // holds it exclusively, when neither it nor a part of it holds a record:
  // kOk when it is gone (the engine is then closed), kDuplicate when it
  // holds records, kNoPermission when this engine never removes files (a
  // database's tables stay).
  virtual Outcome remove_if_empty() { return Outcome::kNoPermission; }

  // --- the key index -----------------------------------------------------

  // An index of the alternate key alone, which a search deciding by the key
  // (filter.accept_key) reads in place of the records, reading the record
  // of the accepted key only. The store keeps it with every change of the
  // file, whoever makes it (also a program that knows nothing of it).
  // make_key_index makes it when the file lacks it, in the open change
  // group or else in a transaction of its own (kOk also when it is there
  // already; the file must be open for changing); has_key_index tells
  // whether the file has it. nullopt from both: this engine or file keeps
  // none, and its searches do without. drop_key_index takes it away (kOk
  // also when it is not there), in the open change group or else in a
  // transaction of its own: a load of many records into an empty file
  // makes it once afterwards instead of keeping it with every record.
  virtual std::optional<Outcome> make_key_index() { return std::nullopt; }
  virtual std::optional<bool> has_key_index() { return std::nullopt; }
  virtual std::optional<Outcome> drop_key_index() { return std::nullopt; }

  // --- a load ------------------------------------------------------------

  // A load: many change groups in a row (an import), whose commits need not
  // each reach the medium before the next begins. From begin_load to
  // end_load a committed group may be lost again on a power loss or a crash
  // of the system (never half of one: the file stays whole, as if the load
  // had been stopped at an earlier group); end_load makes every commit
  // since begin_load durable, and kOk says they are. Changes outside a
  // change group stay durable each. Closing the open ends the load as
  // end_load does. An engine whose every commit is durable anyway keeps
  // the defaults.
  virtual void begin_load() {}
  virtual Outcome end_load() { return Outcome::kOk; }

  // --- parts -------------------------------------------------------------

  // The engine of the part `name` of this open file (IndexedFile's parts):
  // a table of records of its own description in the same store, reached
  // through this engine's connection, so that this engine's change group
  // takes the part's changes in. nullptr when the engine keeps no parts.
  // Every part is closed before its file (IndexedFile sees to it).
  virtual std::unique_ptr<Engine> part(const std::string& name,
                                       const FileDescription& description) {
    (void)name;
    (void)description;
    return nullptr;
  }
};

// The engine for the indexed file at `path` in `store`: the one its kind
// is registered with (store_kinds.cc).
std::unique_ptr<Engine> make_engine(const std::string& path,
                                    const FileDescription& description,
                                    const Store& store);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_ENGINE_H_
