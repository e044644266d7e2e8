// Indexed files: a keyed record store with record locks across processes.
//
// Each record is kept with its prime key and (optionally) its alternate key,
// which compare byte by byte (memcmp, then length). The records are kept by
// an engine (engine.h), in the store the file is given (store.h): by default
// one SQLite database file per indexed file, with record locks as
// byte-range locks on a companion lock file beside it ("<path>.lck"), so
// they are held per open file and die with the process; or a table of a
// PostgreSQL database, with record locks held by the server for the open's
// session, across machines, which die with the session. Every operation,
// status and lock rule below holds for both.
//
// Every operation returns the two-character file status and keeps it in
// status(); the constants below name them:
//   "00" success                "02" success (not used for unique keys)
//   "10" end of file            "22" duplicate key (either key)
//   "23" no record with this key
//   "30" I/O error              "35" file missing (open for input or i-o)
//   "37" no permission / opened in a mode that forbids the operation
//   "41" already open           "42" not open
//   (rewrite and delete name their record by its prime key, so no "43")
//   "44" record length outside the description
//   "46" read next/previous without a valid position (also after a failed
//        start)
//   "47" read on a file not open for input   "48" write on a file opened for
//        input   "49" rewrite/delete on a file not opened i-o
//   "9A" the file is not a valid indexed file of this description
//   "9B" the file is damaged: its store found it broken (SQLite's
//        "malformed", a file cut short), check_integrity() did, or a
//        database file holds nothing at all (a file of 0 or 1 bytes, which
//        this service never leaves: a new file gets its tables before it
//        appears under its name); such a file is never written
//   "9D" ('9' and the byte 68) the record is locked by another open file
//        (another process, or another open of the same file)
//   "9L" a file of the indexed file (the database, its journal, write-ahead
//        log, shared memory or lock file) is a symbolic link, a file of
//        several names (a hard link) or no regular file (a FIFO, a folder):
//        it is neither created nor used, since that would change whatever
//        file it points to, or wait for ever (a database opened for input
//        only may have several names, or be a link to a regular file it
//        may read); refused_file() names it, failure_text() says what it is
// No operation holds a transaction after it returns, except that a change
// group (begin_change_group .. end_change_group) holds one from its start to
// its end.
//
// A file busy with other opens' changes is not an error: writers take turns
// in the order they come, however many there are, and an operation waits
// for its turn (readers never wait for a commit in WAL mode). Only a file
// that stays stuck for half a minute (a writer stopped in a change group)
// answers "30". A record locked by another open answers "9D" at once.
//
// Every file of one indexed file (database, journal, lock file) gets the same
// mode: the database is created 0666 less the umask, and the files beside it
// take its mode, so that a folder shared by a group of users works for all
// of them.
#ifndef BLZ_PLATFORM_ISAM_INDEXED_FILE_H_
#define BLZ_PLATFORM_ISAM_INDEXED_FILE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/isam/store.h"
#include "shared/fixed_text.h"

namespace blz::isam {

using Status = Text<2>;

// The statuses in a namespace of their own, inline so that isam::kOk names
// them: the engines' outcomes and lock results (Outcome::kOk,
// RecordLocks::Result::kOk), always named with their enumeration, then
// neither shadow them nor are mistaken for them.
inline namespace statuses {
inline const Status kOk{"00"};
inline const Status kAtEnd{"10"};
inline const Status kDuplicate{"22"};
inline const Status kNotFound{"23"};
inline const Status kIoError{"30"};
inline const Status kMissing{"35"};
inline const Status kNoPermission{"37"};
inline const Status kAlreadyOpen{"41"};
inline const Status kNotOpen{"42"};
inline const Status kBadLength{"44"};
inline const Status kNoPosition{"46"};
inline const Status kNotInput{"47"};
inline const Status kNotOutput{"48"};
inline const Status kNotInputOutput{"49"};
inline const Status kNotOurFile{"9A"};
inline const Status kDamaged{"9B"};
inline const Status kLocked{"9D"};
inline const Status kSymlink{"9L"};
}  // namespace statuses

// What a status means, in German words for messages ("keine Berechtigung");
// empty for success and for a status this service never gives.
std::string_view status_meaning(const Status& status);

// A key: a byte range of the record.
struct KeySpec {
  std::size_t offset;  // 0-based
  std::size_t length;
};

struct FileDescription {
  std::size_t min_record_length;
  std::size_t max_record_length;  // equal to min for fixed-length records
  KeySpec prime_key;
  std::optional<KeySpec> alternate_key;
};

enum class OpenMode { kInput, kOutput, kInputOutput };
// kWithoutLocks: for input only, of a file nobody changes while it is open
// (a library its maker writes whole and puts in place by renaming): no open
// lock, no record locks, nothing created or written beside the file, so it
// opens the same from a folder or medium nobody may write.
enum class Sharing { kShared, kExclusive, kWithoutLocks };
enum class KeyRef { kPrime, kAlternate };
enum class StartOp { kEqual, kGreaterOrEqual, kGreater, kLess, kLessOrEqual };

// How committed changes are made durable. kRollback (the default): a
// rollback journal ("<path>-journal", truncated at commit) with full syncs;
// the database stays one self-contained file that also opens in a read-only
// folder. kWal: write-ahead log with full syncs ("<path>-wal", "<path>-shm"
// while the file is open): readers never wait for a commit, and a commit
// costs one sync instead of several; closed by its last user, the file is
// one file again, which opens for input from a read-only medium too (not
// from a read-only folder on a writable one). Chosen when a file is created
// or opened for writing; a file already in WAL mode stays so.
enum class Journal { kRollback, kWal };

// How the text of a record is folded before a Contained condition compares
// it: the ASCII letters a-z upper-cased (when `upper_ascii`), and each byte
// of `spelled_out` replaced by its text (the caller's own spelling rules,
// such as the code page 437 umlauts). Bytes not named stay as they are.
struct TextFold {
  bool upper_ascii = false;
  std::vector<std::pair<char, std::string>> spelled_out;
};

// One condition on a record: its bytes [offset, offset + length) (cut at
// the record's end), folded by `fold` when it is given, contain `text`.
struct Contained {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string text;
  const TextFold* fold = nullptr;
};

// What find_next looks for.
struct RecordFilter {
  // Decides about one record, in key order: true when it is the one
  // wanted. Every record the search reaches that may pass `any_of` is
  // shown to it, in order, until it accepts one.
  std::function<bool(std::string_view record)> accept;
  // When set, it decides in place of `accept`, on the record's key alone
  // (of the key last started on), so that an engine may read the keys and
  // only the record accepted. Shown the keys as `accept` the records.
  std::function<bool(std::string_view key)> accept_key;
  // When set, the search ends at the first record whose key (of the key
  // last started on) is greater than this (compared as keys compare; a
  // shorter value compares as itself followed by bytes 255). That record
  // is not shown to `accept`.
  std::optional<std::string> last_key;
  // A cheaper condition the engine may test first, on its own side, to pass
  // over records without showing them to `accept`: every record `accept`
  // can accept satisfies all conditions of at least one entry. Empty: no
  // such condition (every record is shown). An engine may also ignore it.
  std::vector<std::vector<Contained>> any_of;
  // Called now and then while the search runs (at least every 50 ms of
  // searching, and never more often than about every millisecond), so that
  // the caller can show that it is still working.
  std::function<void()> progress;
  // How many records the caller expects to go through, in this search or
  // in the searches that go on from its hits (find_each: its batch): an
  // engine that fetches candidates in batches may ask for that many at
  // once. Only a hint; 1 by default.
  std::size_t expected_shown = 1;

  // The decision about a record whose key (of the key started on) is `key`.
  bool accepts(std::string_view record, std::string_view key) const {
    return accept_key ? accept_key(key) : accept(record);
  }
};

class IndexedFile {
 public:
  // The file at `path`, in `store` (by default the SQLite file there).
  IndexedFile(std::string path, FileDescription description, Store store = {});
  // A part of the file `host`: records of a description of their own, kept
  // in the host's store beside the host's records (in the same SQLite
  // database file; in the same PostgreSQL database, reached through the
  // host's connection), so that the two change together:
  // - while the host's change group is open, every change of the part
  //   belongs to it and is committed or rolled back with it; at other times
  //   each change of the part is a transaction of its own. A part has no
  //   change group of its own (begin_change_group answers "41" while the
  //   host's is open, "48" otherwise).
  // - open(kInput / kInputOutput) needs the host open (else "42"), for
  //   changing open for changing (else "37"), and the part there ("35");
  //   open_or_create makes a missing part, inside the host's open change
  //   group when there is one (it is there only once the group commits).
  //   kOutput is refused ("37"). Sharing: on a server as for a file; in an
  //   SQLite file a part has no open lock of its own.
  // - a part has no record locks: a locked read is a plain read, and
  //   rewrites and deletes take none.
  // - closing the host closes its parts first; the host must not be
  //   destroyed before them. `name`: lower-case letters, digits and '_'.
  IndexedFile(IndexedFile& host, std::string name, FileDescription description);
  ~IndexedFile();  // closes the file if it is open
  IndexedFile(const IndexedFile&) = delete;
  IndexedFile& operator=(const IndexedFile&) = delete;

  // kOutput creates the file (empty; an existing file is emptied) and opens
  // it for writing. kInput and kInputOutput need an existing file ("35").
  // An existing file that cannot be opened is never recreated. A file that
  // is read-only on disk opens only for input. kExclusive fails with "9D"
  // (nor does a shared open succeed) while another open holds the file
  // exclusively.
  Status open(OpenMode mode, Sharing sharing = Sharing::kShared);
  // Opens for input-output like open(kInputOutput); a missing file is first
  // created with its description and no records. Never empties a file: when
  // several processes do this at once, one creates the file and the others
  // open what it created (and may have written). A file of zero bytes, or a
  // database without any table, is what a creator leaves for an instant and
  // is given its description too; any other file is opened as it is ("9A"
  // when it is not of this description). Statuses as for open.
  Status open_or_create(Sharing sharing = Sharing::kShared);
  // The journal for the next open (see Journal).
  void set_journal(Journal journal);
  // Releases every record lock and closes.
  Status close();
  bool is_open() const;

  // Keyed read: the key is taken from `record` at the key's place. With
  // `lock`, the record is locked first ("9D" when another holds it) and then
  // read. On success `record` receives the record's bytes and `*length`
  // (if given) its length; bytes beyond it are left as they were. On
  // failure `record` is unchanged. A keyed read also sets the position for
  // read next/previous to this record, in the order of `key`.
  Status read(KeyRef key, char* record, std::size_t* length = nullptr,
              bool lock = false);

  // Positions the file relative to the key in `record`, compared over its
  // first `key_length` bytes (0 = the whole key). Records are not read.
  // After a failed start ("23") read next/previous answer "46".
  Status start(KeyRef key, StartOp op, const char* record,
               std::size_t key_length = 0);

  // The record after (before) the current position, in the order of the key
  // last started on. Keyset semantics: next is the smallest key above the
  // last one returned, as the file is now, so records that others add or
  // delete meanwhile are neither skipped nor repeated. "10" at the end.
  // "As the file is now" within a few milliseconds: starts and sequential
  // reads that follow one another that closely may share one read of the
  // file (one read transaction of a file with a write-ahead log), which
  // every change by anyone through this service, a keyed read, find_next,
  // commit and close end. So commit before waiting for a user.
  Status read_next(char* record, std::size_t* length = nullptr);
  Status read_previous(char* record, std::size_t* length = nullptr);

  // A search forward from the position, in the order of the key last
  // started on, as repeated read_next calls would read: "00" with the first
  // record `filter` accepts (in `record`, and the position at it); "10" when
  // the file ends, or the keys pass filter.last_key, without one (the
  // position then stands after the last record shown, or is gone); "46"
  // without a position. Records that others add or delete meanwhile are
  // neither skipped nor repeated, as for read_next.
  Status find_next(const RecordFilter& filter, char* record,
                   std::size_t* length = nullptr);

  // Adds a record ("22" when either key exists already).
  Status write(const char* record, std::size_t length);
  // Replaces the record with the same prime key ("23" when there is none,
  // "22" when the new alternate key belongs to another record, "9D" when
  // another holds its lock).
  Status rewrite(const char* record, std::size_t length);
  // Deletes the record with the prime key in `record`.
  Status remove(const char* record);

  // Many changes given at once, each made and answered as write(),
  // rewrite() or remove() would answer it were it given alone, in this
  // order (lock checks included): `*statuses` receives one status per
  // change, and status() is the first that is not "00" ("00" when all
  // are). On a database server the changes travel together, a round trip
  // or two for the lot instead of one or more for each.
  enum class ChangeKind { kWrite, kRewrite, kRemove };
  struct Change {
    ChangeKind kind;
    const char* record;
    std::size_t length;  // not read for kRemove
  };
  Status change_each(const std::vector<Change>& changes,
                     std::vector<Status>* statuses);

  // Releases every record lock this open file holds, and ends the read that
  // starts and sequential reads share. During a change group, the locks
  // that its rewrites and deletes took for themselves stay until
  // end_change_group.
  Status commit();

  // A change group: every write, rewrite and delete from
  // begin_change_group() to end_change_group() is one transaction, made
  // durable once at its end instead of once per record. Each operation still
  // checks its record lock and answers its own status; reads through this
  // open see the group's changes, other opens see none of them until
  // end_change_group, and none can change the file meanwhile (their changes
  // wait for the group's end; another open in the same process too), so
  // keep groups short and never wait for anything while one is open. A record
  // lock that a rewrite or delete takes for itself is held until the end of the
  // group. close() (and the destructor) with a group open rolls it back.
  // begin_change_group: "00"; "42" not open; "48" opened for input; "41" a
  // group is open already; "30" the file stayed stuck.
  Status begin_change_group();
  // Commits the group: "00" when every change is durable. Otherwise nothing
  // of the group is in the file: "30" (or another status of the failure),
  // also when an operation in the group failed so that the transaction was
  // lost (its operations after that answered "30"). "42" without a group.
  Status end_change_group();
  bool in_change_group() const;

  // Looks the file over for damage (on SQLite its integrity_check, which
  // also finds an index that no longer agrees with its table, as the
  // quicker quick_check does not: 1.3 s against 0.8 s for a million
  // records, bench/transfer/check_bench): "00" when it is whole, "9B" when
  // it is damaged, "30" when it cannot be read. A file about to be changed
  // in bulk is checked first, so that nothing is written into a damaged
  // one.
  Status check_integrity();

  // Removes the file, open exclusively for changing through this open,
  // with every file beside it (journal, write-ahead log, shared memory,
  // lock file), when neither it nor a part of it holds a record: "00" when
  // it is gone (and closed), "22" when it holds records, "37" in a
  // database (whose tables stay), "48" when not opened so. For a program
  // that made the file and then wrote nothing into it.
  Status remove_if_empty();

  // The key index (Engine's): an index of the alternate key alone, which
  // find_next with filter.accept_key reads in place of the records. The
  // store keeps it with every change, whoever makes it; a file without it
  // is searched by reading its records. make_key_index makes it when the
  // file lacks it, in the open change group or else in a transaction of
  // its own: "00" when the file has it now, or when its store keeps none;
  // "48" opened for input; a part answers "48" too. has_key_index: the
  // file has it, or its store keeps none (false also when it cannot tell).
  // drop_key_index takes it away (as make_key_index, in the open group or
  // a transaction of its own; "00" also when it was not there): for a load
  // into an empty file, which makes it once at the end, and a file whose
  // index is missing gets it at its next open for changing (bank_file.h).
  Status make_key_index();
  bool has_key_index();
  Status drop_key_index();

  // A load (Engine's): many change groups in a row, as an import writes
  // them, whose commits reach the medium together at end_load instead of
  // each before the next group; a power loss before then may take the last
  // groups back, never part of one. Changes outside a group stay durable
  // each. end_load: "00" when every commit since begin_load is durable, a
  // failure's status otherwise (also "00" when no load is on). Closing the
  // file ends a load too. Nothing for a part or a file opened for input.
  void begin_load();
  Status end_load();

  const Status& status() const;
  const std::string& path() const;
  const Store& store() const;
  // The engine's own words for the last failure of the store (SQLite's
  // message; for a database server, what went wrong in German words and
  // then the server's own text), for messages beside the status; empty
  // when it gave none.
  const std::string& failure_text() const;
  // Something the user should be told that did not fail, in German words,
  // once (empty afterwards): a connection to the database server that was
  // lost and made again, with the record locks held on it gone (a change
  // of a record whose lock went with it is refused with "30").
  std::string take_notice();
  // After an open answered "9L": the file refused (the database or a file
  // beside it), as failure_text() says what it is; "" when not known.
  const std::string& refused_file() const;
  // What caused the last failure, in German words (UTF-8), where the
  // store could tell: "Speicherplatz voll", "Ein-/Ausgabefehler",
  // "Dateigröße begrenzt", "beschädigt"; empty otherwise.
  // failure_meaning() is it, or else what the status means.
  const std::string& failure_cause() const;
  std::string failure_meaning() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_INDEXED_FILE_H_
