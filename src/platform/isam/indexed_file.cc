// Indexed files over an engine: what is the same whatever keeps the records.
//
// Reading in key order keeps a position, not a cursor: the key of the last
// record returned (or, after a start, of the record found, "inclusive" until
// it is read). read_next asks for the smallest key above the position as the
// file is now, so nothing stays open in the engine between operations; the
// read-ahead (read_ahead.h) makes long scans cheap.
//
// Record locks are taken through the engine's RecordLocks; which ones this
// open holds, and which a change group keeps to its end, is HeldLocks'.
#include "platform/isam/indexed_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/isam/engine.h"
#include "platform/isam/held_locks.h"
#include "platform/isam/progress_ticker.h"
#include "platform/isam/read_ahead.h"

namespace blz::isam {
namespace {

// The status of a failed open.
Status open_status(Outcome o) {
  switch (o) {
    case Outcome::kOk: return kOk;
    case Outcome::kMissing: return kMissing;
    case Outcome::kNoPermission: return kNoPermission;
    case Outcome::kNotOurFile: return kNotOurFile;
    case Outcome::kHeldByOther: return kLocked;
    case Outcome::kSymlink: return kSymlink;
    case Outcome::kDamaged: return kDamaged;
    case Outcome::kNotFound:
    case Outcome::kDuplicate:
    case Outcome::kBadRecord:
    case Outcome::kFailed: break;
  }
  return kIoError;
}

// The status of any other operation.
Status status_for(Outcome o) {
  switch (o) {
    case Outcome::kOk: return kOk;
    case Outcome::kNotFound: return kNotFound;
    case Outcome::kDuplicate: return kDuplicate;
    case Outcome::kBadRecord: return kBadLength;
    case Outcome::kNoPermission: return kNoPermission;
    case Outcome::kNotOurFile: return kNotOurFile;
    case Outcome::kDamaged: return kDamaged;
    case Outcome::kMissing:
    case Outcome::kHeldByOther:
    case Outcome::kSymlink:
    case Outcome::kFailed: break;
  }
  return kIoError;
}

Status lock_status(RecordLocks::Result r) {
  switch (r) {
    case RecordLocks::Result::kOk: return kOk;
    case RecordLocks::Result::kHeldByOther: return kLocked;
    case RecordLocks::Result::kFailed: break;
  }
  return kIoError;
}

// True when the description is usable: 1 <= min <= max, keys non-empty and
// inside the shortest record.
bool description_is_valid(const FileDescription& d) {
  auto key_ok = [&](const KeySpec& k) {
    return k.length > 0 && k.offset + k.length <= d.min_record_length;
  };
  return d.min_record_length >= 1 &&
         d.min_record_length <= d.max_record_length && key_ok(d.prime_key) &&
         (!d.alternate_key || key_ok(*d.alternate_key));
}

}  // namespace

std::string_view status_meaning(const Status& s) {
  struct Meaning {
    const Status* status;
    const char* text;
  };
  static const Meaning kMeanings[] = {
      {&kAtEnd, "Dateiende"},
      {&kDuplicate, "Schl\xc3\xbcssel schon vorhanden"},
      {&kNotFound, "kein Satz mit diesem Schl\xc3\xbcssel"},
      {&kIoError, "Ein-/Ausgabefehler"},
      {&kMissing, "Datei nicht vorhanden"},
      {&kNoPermission, "keine Berechtigung"},
      {&kAlreadyOpen,
       "Datei schon ge\xc3\xb6"
       "ffnet"},
      {&kNotOpen,
       "Datei nicht ge\xc3\xb6"
       "ffnet"},
      {&kBadLength,
       "Satzl\xc3\xa4nge au\xc3\x9f"
       "erhalb der Beschreibung"},
      {&kNoPosition, "keine g\xc3\xbcltige Position"},
      {&kNotInput,
       "nicht zum Lesen ge\xc3\xb6"
       "ffnet"},
      {&kNotOutput,
       "nicht zum Schreiben ge\xc3\xb6"
       "ffnet"},
      {&kNotInputOutput,
       "nicht zum \xc3\x84ndern ge\xc3\xb6"
       "ffnet"},
      {&kNotOurFile, "keine Datei dieser Beschreibung"},
      {&kDamaged, "Datei besch\xc3\xa4"
                  "digt"},
      {&kLocked, "gesperrt"},
      {&kSymlink,
       "symbolischer Verweis statt einer Datei, aus Sicherheitsgr\xc3\xbcnden "
       "nicht benutzt"},
  };
  for (const Meaning& m : kMeanings) {
    if (*m.status == s) return m.text;
  }
  return {};
}

struct IndexedFile::Impl {
  std::string path;
  FileDescription desc;
  Store store;
  Journal journal = Journal::kRollback;
  Status status = kOk;
  std::string failure;  // the engine's words for the last failure
  std::string refused;  // the file the last open refused ("9L")
  std::string cause;    // what caused it, where the engine could tell

  // A part (IndexedFile(host, name, description)): its host and name. A
  // host: its parts, closed before it closes.
  bool is_part = false;
  Impl* host = nullptr;  // gone when the host was destroyed first
  std::string part_name;
  std::vector<Impl*> parts;

  std::unique_ptr<Engine> engine;
  bool open = false;
  OpenMode mode = OpenMode::kInput;
  bool exclusive = false;
  HeldLocks locks;
  std::uint64_t own_changes = 0;  // changes through this open
  bool in_group = false;

  // The position for read next/previous: the key bytes in `position`, or,
  // while `position_in_read_ahead`, the key of the record served last from
  // the read-ahead. The latter is copied out only when the read-ahead is
  // filled again, not on each read.
  bool has_position = false;
  KeyRef position_key = KeyRef::kPrime;
  std::string position;
  bool position_in_read_ahead = false;
  bool inclusive = false;  // the record at the position is not read yet
  ReadAhead read_ahead;
  // Whether the engine has a shared change count (known at open): without
  // one every read next/previous asks the engine.
  bool read_ahead_allowed = false;

  // The engine's read view (Engine::begin_view), kept across the starts
  // and reads of one page turn so that they lock and check the file once.
  // It is trusted as records read ahead are: while the generation it began
  // at stands, and for less than the trust window. Every operation that
  // must see the file as it is now, and commit, end it; so none is left
  // open while the program waits for its user.
  struct View {
    bool open = false;
    std::int64_t version = -1;
    std::int64_t began = 0;  // by the read-ahead's clock
    std::uint64_t generation = 0;
  } view;
  // Cleared when the engine keeps no views for this file.
  bool views_allowed = false;

  const KeySpec& spec(KeyRef k) const {
    return k == KeyRef::kPrime ? desc.prime_key : *desc.alternate_key;
  }
  std::string_view key_of(std::string_view record, KeyRef k) const {
    const KeySpec& s = spec(k);
    return record.substr(s.offset, s.length);
  }
  std::string_view alternate_of(const char* record) const {
    if (!desc.alternate_key) return {};
    return std::string_view(record + desc.alternate_key->offset,
                            desc.alternate_key->length);
  }

  // Sum of the shared count and this open's own changes: any change moves
  // it.
  std::uint64_t generation() const {
    return engine->shared_changes().value_or(0) + own_changes;
  }

  Status set(const Status& s) {
    status = s;
    return s;
  }
  // The status of a record lock's result; keeps the engine's words when
  // the store failed.
  Status locked(RecordLocks::Result r) {
    if (r == RecordLocks::Result::kFailed) failure = engine->failure_text();
    return lock_status(r);
  }
  // The status of an engine's outcome; keeps the engine's words for a
  // failure of the store, and its cause.
  Status outcome(Outcome o) {
    if (o == Outcome::kFailed || o == Outcome::kNoPermission ||
        o == Outcome::kNotOurFile || o == Outcome::kDamaged) {
      failure = engine->failure_text();
      cause = engine->failure_cause();
    } else {
      cause.clear();
    }
    return status_for(o);
  }

  // Whether a change group is open: the host's, for a part.
  bool group_open() const { return host != nullptr ? host->in_group : in_group; }

  Status open_file(OpenMode m, Sharing sharing, bool create);
  Status close_file();

  // Reading.
  // Keeps a current read view open, or opens one; false when there is
  // none (inside a change group, or the engine keeps none).
  bool hold_view();
  void end_view();
  // The data version as of `*as_of`: the view's, or the engine's now.
  std::int64_t current_version(std::int64_t* as_of);
  Outcome fill(KeyRef k, Direction dir, bool incl, std::string_view from,
               std::size_t limit);
  // A start answered from the records read ahead, where they hold its
  // answer and may still be trusted; false when the engine must be asked.
  bool start_from_read_ahead(KeyRef k, Direction dir, bool incl,
                             std::string_view from);
  void settle_position();
  void drop_position();
  Status start(KeyRef k, StartOp op, const char* record,
               std::size_t key_length);
  Status read_sequential(Direction dir, char* record, std::size_t* length);
  Status read_keyed(KeyRef k, char* record, std::size_t* length, bool lock);
  Status find_next(const RecordFilter& filter, char* record,
                   std::size_t* length);
  Status find_by_reading(const RecordFilter& filter, char* record,
                         std::size_t* length);
  Status read_locked(KeyRef k, std::string_view wanted, std::string* found);

  // Changing.
  void note_change_outcome(Outcome o, bool changed);
  Status change(const char* record, std::size_t length, bool is_rewrite);
  Status remove(const char* record);
  Status change_each(const std::vector<Change>& changes,
                     std::vector<Status>* statuses);
  Status begin_group();
  Status end_group();
};

// --- opening -----------------------------------------------------------------

Status IndexedFile::Impl::open_file(OpenMode m, Sharing sharing, bool create) {
  if (open) return set(kAlreadyOpen);
  if (!description_is_valid(desc)) return set(kNotOurFile);
  if (is_part) {
    if (host == nullptr || !host->open) return set(kNotOpen);
    if (m == OpenMode::kOutput ||
        (m != OpenMode::kInput && host->mode == OpenMode::kInput)) {
      return set(kNoPermission);
    }
    engine = host->engine->part(part_name, desc);
    if (engine == nullptr) return set(kNotOurFile);
  } else {
    engine = make_engine(path, desc, store);
  }
  Outcome o = engine->open(Engine::OpenRequest{m, sharing, create, journal});
  refused = o == Outcome::kSymlink ? engine->refused_file() : std::string();
  if (o != Outcome::kOk) {
    failure = engine->failure_text();
    cause = engine->failure_cause();
    engine.reset();
    return set(open_status(o));
  }
  cause.clear();
  open = true;
  mode = m;
  exclusive = sharing == Sharing::kExclusive;
  in_group = false;
  locks.attach(&engine->locks());
  read_ahead_allowed = engine->shared_changes().has_value();
  view = View{};
  views_allowed = read_ahead_allowed;
  drop_position();
  return set(kOk);
}

Status IndexedFile::Impl::close_file() {
  if (!open) return set(kNotOpen);
  for (Impl* part : parts) {
    if (part->open) part->close_file();
  }
  view.open = false;
  engine->close();  // rolls an open group back; the locks go with it
  locks.attach(nullptr);
  engine.reset();
  open = false;
  in_group = false;
  drop_position();
  read_ahead = ReadAhead{};
  return set(kOk);
}

// --- reading -----------------------------------------------------------------

bool IndexedFile::Impl::hold_view() {
  if (view.open && view.generation == generation() &&
      read_ahead.within_window(view.began))
    return true;
  end_view();
  if (!views_allowed || in_group) return false;
  const std::int64_t began = read_ahead.now();
  const std::uint64_t g = generation();
  const std::optional<std::int64_t> v = engine->begin_view();
  if (!v) {
    views_allowed = false;
    return false;
  }
  view = View{true, *v, began, g};
  return true;
}

void IndexedFile::Impl::end_view() {
  if (!view.open) return;
  view.open = false;
  engine->end_view();
}

std::int64_t IndexedFile::Impl::current_version(std::int64_t* as_of) {
  if (hold_view()) {
    *as_of = view.began;
    return view.version;
  }
  *as_of = read_ahead.now();
  return engine->data_version();
}

Outcome IndexedFile::Impl::fill(KeyRef k, Direction dir, bool incl,
                                std::string_view from, std::size_t limit) {
  // In the view, when there is one: the records are as of its beginning.
  std::int64_t as_of = read_ahead.now();
  std::uint64_t g = generation();
  if (hold_view()) {
    as_of = view.began;
    g = view.generation;
  }
  ScannedRecords& out = read_ahead.begin_fill(
      dir, limit, g,
      ReadAhead::Origin{static_cast<int>(k), std::string(from), incl}, as_of);
  std::int64_t version = -1;
  Outcome o =
      engine->scan(ScanRequest{k, dir, incl, from, limit}, &out, &version);
  if (o == Outcome::kOk) read_ahead.end_fill(version);
  return o;
}

namespace {

// True when no key lies beyond `key` in direction `dir`: it is all bytes 255
// going forward, all bytes 0 going back.
bool last_possible(std::string_view key, Direction dir) {
  const char extreme = dir == Direction::kForward ? '\xff' : '\0';
  return key.find_first_not_of(extreme) == std::string_view::npos;
}

// True when `key` lies on the far side of `bound` in direction `dir`: above
// it going forward, below it going back (or on it, when `incl`).
bool beyond(std::string_view key, Direction dir, bool incl,
            std::string_view bound) {
  const int c = key.compare(bound);
  if (c == 0) return incl;
  return dir == Direction::kForward ? c > 0 : c < 0;
}

}  // namespace

// The records of a fill are every record from its origin to the last one it
// holds, and to the end when it stopped short. A start forward from `from`
// in the fill's own direction finds its first record there when it begins
// inside that range and some record of the fill lies beyond `from`; the
// other way round, when `from` lies inside the range and some record of the
// fill lies on its near side.
// Above the complexity limit on purpose: the keyset rule for both directions,
// written out as the comment above says it.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool IndexedFile::Impl::start_from_read_ahead(KeyRef k, Direction dir,
                                              bool incl,
                                              std::string_view from) {
  ReadAhead& ra = read_ahead;
  if (!read_ahead_allowed || !ra.valid() || ra.records().empty() ||
      ra.origin().key != static_cast<int>(k))
    return false;
  const ScannedRecords& recs = ra.records();
  const Direction own = ra.direction();
  const ReadAhead::Origin& origin = ra.origin();
  const std::size_t n = recs.size();
  auto key_at = [&](std::size_t i) { return key_of(recs[i], k); };
  if (dir == own) {
    // The start must not reach before the origin.
    const int c = from.compare(origin.from);
    const bool inside = (dir == Direction::kForward ? c > 0 : c < 0) ||
                        (c == 0 && (origin.inclusive || !incl));
    if (!inside) return false;
    std::size_t i = 0;
    while (i < n && !beyond(key_at(i), dir, incl, from)) ++i;
    if (i == n) return false;  // the answer lies past the records
    if (!ra.current(generation(), [this](std::int64_t* as_of) {
          return current_version(as_of);
        }))
      return false;
    ra.serve_from(i);
    position.assign(key_at(i));
  } else {
    // The start must not reach past the last record, unless the fill found
    // the end there; its first record is the last one on the near side.
    if (beyond(from, own, false, key_at(n - 1)) && !ra.reached_end())
      return false;
    std::size_t i = n;
    while (i > 0 && !beyond(key_at(i - 1), dir, incl, from)) --i;
    if (i == 0) return false;  // the answer lies before the records
    // Turned towards the fill's origin: past it, when it was the last key
    // possible and in the fill, nothing can lie. Fewer records than a page
    // are not worth turning: the page would need a fill anyway.
    const bool ended = origin.inclusive && last_possible(origin.from, dir);
    if (i < ReadAhead::kAfterStart && !ended) return false;
    if (!ra.current(generation(), [this](std::int64_t* as_of) {
          return current_version(as_of);
        }))
      return false;
    position.assign(key_at(i - 1));
    ra.turn_around(i - 1, position, ended);
  }
  has_position = true;
  position_key = k;
  position_in_read_ahead = false;
  inclusive = true;
  return true;
}

void IndexedFile::Impl::settle_position() {
  if (!position_in_read_ahead) return;
  position.assign(key_of(read_ahead.last_taken(), position_key));
  position_in_read_ahead = false;
}

void IndexedFile::Impl::drop_position() {
  has_position = false;
  position_in_read_ahead = false;
  read_ahead.drop();
}

Status IndexedFile::Impl::start(KeyRef key, StartOp op, const char* record,
                                std::size_t key_length) {
  if (!open) return set(kNotOpen);
  if (mode == OpenMode::kOutput) return set(kNotInput);
  if (key == KeyRef::kAlternate && !desc.alternate_key) {
    drop_position();
    return set(kNotFound);
  }

  // Over the first `key_length` bytes: a prefix p compares like the full
  // keys p+00..00 (for >= and <) and p+FF..FF (for >, <= and the end of =).
  const KeySpec& s = spec(key);
  std::size_t n = key_length == 0 ? s.length : std::min(key_length, s.length);
  std::string low(record + s.offset, n);
  std::string high = low;
  low.resize(s.length, '\0');
  high.resize(s.length, '\xff');

  Direction dir = Direction::kForward;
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
      dir = Direction::kBackward;
      incl = false;
      break;
    case StartOp::kLessOrEqual:
      dir = Direction::kBackward;
      from = &high;
      break;
  }
  // Nothing lies above the highest key possible, nor below the lowest.
  if (!incl && last_possible(*from, dir)) {
    drop_position();
    return set(kNotFound);
  }
  // The record found is read by the next read in either direction.
  if (start_from_read_ahead(key, dir, incl, *from)) {
    if (op == StartOp::kEqual && std::string_view(position) > high) {
      drop_position();
      return set(kNotFound);
    }
    return set(kOk);
  }
  drop_position();
  Outcome o = fill(key, dir, incl, *from,
                   read_ahead_allowed ? ReadAhead::kAfterStart : 1);
  if (o != Outcome::kOk) return set(outcome(o));
  const ScannedRecords& found = read_ahead.records();
  if (found.empty()) {
    read_ahead.drop();
    return set(kNotFound);
  }
  std::string_view first = key_of(found[0], key);
  if (op == StartOp::kEqual && first > std::string_view(high)) {
    read_ahead.drop();
    return set(kNotFound);
  }
  has_position = true;
  position_key = key;
  position.assign(first);
  inclusive = true;
  return set(kOk);
}

Status IndexedFile::Impl::read_sequential(Direction dir, char* record,
                                          std::size_t* length) {
  if (!open) return set(kNotOpen);
  if (mode == OpenMode::kOutput) return set(kNotInput);
  if (!has_position) return set(kNoPosition);

  const bool usable =
      read_ahead.valid() && read_ahead.direction() == dir &&
      read_ahead_allowed &&
      read_ahead.current(generation(), [this](std::int64_t* as_of) {
        return current_version(as_of);
      });
  if (!usable || read_ahead.exhausted()) {
    if (usable && read_ahead.reached_end()) return set(kAtEnd);
    std::size_t limit = ReadAhead::kFirst;
    if (!read_ahead_allowed) {
      limit = 1;
    } else if (usable) {  // a long scan: ask for more each time
      limit = read_ahead.next_limit();
    }
    settle_position();
    Outcome o = fill(position_key, dir, inclusive, position, limit);
    if (o != Outcome::kOk) return set(outcome(o));
    if (read_ahead.exhausted()) return set(kAtEnd);
  }
  std::string_view r = read_ahead.take();
  std::memcpy(record, r.data(), r.size());
  if (length != nullptr) *length = r.size();
  position_in_read_ahead = true;
  inclusive = false;
  return set(kOk);
}

Status IndexedFile::Impl::find_next(const RecordFilter& filter, char* record,
                                    std::size_t* length) {
  if (!open) return set(kNotOpen);
  if (mode == OpenMode::kOutput) return set(kNotInput);
  if (!has_position) return set(kNoPosition);
  settle_position();
  end_view();
  std::string found;
  std::optional<Outcome> o = engine->find(
      ScanRequest{position_key, Direction::kForward, inclusive, position, 0},
      filter, &found);
  if (!o) return find_by_reading(filter, record, length);
  if (*o == Outcome::kNotFound) {
    drop_position();
    return set(kAtEnd);
  }
  if (*o != Outcome::kOk) {
    drop_position();
    return set(outcome(*o));
  }
  std::memcpy(record, found.data(), found.size());
  if (length != nullptr) *length = found.size();
  read_ahead.drop();
  position.assign(key_of(found, position_key));
  position_in_read_ahead = false;
  inclusive = false;
  return set(kOk);
}

// The search for engines that leave it to us: read next through the
// read-ahead, every record shown to the filter.
Status IndexedFile::Impl::find_by_reading(const RecordFilter& filter,
                                          char* record, std::size_t* length) {
  const KeySpec& ks = spec(position_key);
  std::string last;
  if (filter.last_key) {
    last = filter.last_key->substr(0, ks.length);
    last.resize(ks.length, '\xff');
  }
  ProgressTicker ticker(filter.progress);
  std::string area(desc.max_record_length, ' ');
  for (;;) {
    std::size_t n = 0;
    Status s = read_sequential(Direction::kForward, area.data(), &n);
    if (s != kOk) {
      drop_position();
      return set(s);
    }
    std::string_view r(area.data(), n);
    if (filter.last_key && key_of(r, position_key) > std::string_view(last)) {
      drop_position();
      return set(kAtEnd);
    }
    ticker.tick();
    if (filter.accepts(r, key_of(r, position_key))) {
      std::memcpy(record, r.data(), n);
      if (length != nullptr) *length = n;
      return set(kOk);
    }
  }
}

// Lock first, then read. By the alternate key the prime key is looked up
// first; a record whose alternate key changed meanwhile is looked up again.
Status IndexedFile::Impl::read_locked(KeyRef k, std::string_view wanted,
                                      std::string* found) {
  std::string prime;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (k == KeyRef::kPrime) {
      prime = wanted;
    } else {
      Outcome o = engine->prime_key_of(wanted, &prime);
      if (o != Outcome::kOk) return outcome(o);
    }
    bool newly = false;
    Status s = locked(locks.lock(prime, &newly));
    if (s != kOk) return s;
    Outcome o = engine->read(KeyRef::kPrime, prime, found);
    if (o == Outcome::kOk && k == KeyRef::kAlternate &&
        key_of(*found, k) != wanted) {
      if (newly) locks.unlock(prime);  // changed under us: look it up again
      continue;
    }
    if (o != Outcome::kOk) {
      if (newly) locks.unlock(prime);
      return outcome(o);
    }
    locks.hand_to_caller(prime);
    return kOk;
  }
  return kNotFound;
}

Status IndexedFile::Impl::read_keyed(KeyRef k, char* record,
                                     std::size_t* length, bool lock) {
  if (!open) return set(kNotOpen);
  if (mode == OpenMode::kOutput) return set(kNotInput);
  if (k == KeyRef::kAlternate && !desc.alternate_key) return set(kNotFound);
  // A file open for input cannot be changed through this open, and a part
  // has no record locks: their locked reads are plain reads.
  lock = lock && mode == OpenMode::kInputOutput && !is_part;
  drop_position();
  end_view();

  const KeySpec& ks = spec(k);
  std::string wanted(record + ks.offset, ks.length);
  std::string found;
  Status s = lock ? read_locked(k, wanted, &found)
                  : outcome(engine->read(k, wanted, &found));
  if (s != kOk) return set(s);
  std::memcpy(record, found.data(), found.size());
  if (length != nullptr) *length = found.size();
  has_position = true;
  position_key = k;
  position = std::move(wanted);
  inclusive = false;
  return set(kOk);
}

// --- changing ----------------------------------------------------------------

void IndexedFile::Impl::note_change_outcome(Outcome o, bool changed) {
  // A change moves this open's view; so does a failure in a group, which
  // may have taken the group's earlier changes with it.
  if (changed || (group_open() && o != Outcome::kOk)) ++own_changes;
}

Status IndexedFile::Impl::change(const char* record, std::size_t length,
                                 bool is_rewrite) {
  if (!open) return set(kNotOpen);
  if (is_rewrite ? mode != OpenMode::kInputOutput : mode == OpenMode::kInput) {
    return set(is_rewrite ? kNotInputOutput : kNotOutput);
  }
  if (length < desc.min_record_length || length > desc.max_record_length) {
    return set(kBadLength);
  }
  end_view();
  std::string_view prime(record + desc.prime_key.offset, desc.prime_key.length);
  std::string_view bytes(record, length);
  if (!is_rewrite) {
    Outcome o = engine->insert(prime, alternate_of(record), bytes);
    note_change_outcome(o, o == Outcome::kOk);
    return set(outcome(o));
  }
  bool temporary = false;
  Status s = locked(locks.lock_for_change(prime, &temporary));
  if (s != kOk) return set(s);
  bool changed = false;
  Outcome o = engine->update(prime, alternate_of(record), bytes, &changed);
  if (temporary) locks.release_for_change(prime, group_open());
  note_change_outcome(o, changed);
  if (o != Outcome::kOk) return set(outcome(o));
  return set(changed ? kOk : kNotFound);
}

Status IndexedFile::Impl::remove(const char* record) {
  if (!open) return set(kNotOpen);
  if (mode != OpenMode::kInputOutput) return set(kNotInputOutput);
  end_view();
  std::string_view prime(record + desc.prime_key.offset, desc.prime_key.length);
  bool temporary = false;
  Status s = locked(locks.lock_for_change(prime, &temporary));
  if (s != kOk) return set(s);
  bool changed = false;
  Outcome o = engine->erase(prime, &changed);
  if (temporary) locks.release_for_change(prime, group_open());
  note_change_outcome(o, changed);
  if (o != Outcome::kOk) return set(outcome(o));
  return set(changed ? kOk : kNotFound);
}

// Above the complexity limit on purpose: the checks of each change (mode,
// length, locks) in the order a single change makes them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Status IndexedFile::Impl::change_each(const std::vector<Change>& changes,
                                      std::vector<Status>* statuses) {
  statuses->assign(changes.size(), kOk);
  if (!open) {
    statuses->assign(changes.size(), kNotOpen);
    return set(changes.empty() ? kOk : kNotOpen);
  }
  end_view();
  // What each change is refused for before it reaches the engine, and the
  // locks that rewrites and deletes need.
  std::vector<std::string_view> primes(changes.size());
  std::vector<std::string_view> to_lock;
  std::vector<std::size_t> lock_of(changes.size(), SIZE_MAX);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& c = changes[i];
    const bool is_write = c.kind == ChangeKind::kWrite;
    if (is_write ? mode == OpenMode::kInput : mode != OpenMode::kInputOutput) {
      (*statuses)[i] = is_write ? kNotOutput : kNotInputOutput;
      continue;
    }
    if (c.kind != ChangeKind::kRemove && (c.length < desc.min_record_length ||
                                          c.length > desc.max_record_length)) {
      (*statuses)[i] = kBadLength;
      continue;
    }
    primes[i] = std::string_view(c.record + desc.prime_key.offset,
                                 desc.prime_key.length);
    if (!is_write) {
      lock_of[i] = to_lock.size();
      to_lock.push_back(primes[i]);
    }
  }
  std::vector<bool> temporary;
  const std::vector<RecordLocks::Result> taken =
      locks.lock_for_changes(to_lock, &temporary);
  std::vector<EngineChange> sent;
  std::vector<std::size_t> sent_at;
  sent.reserve(changes.size());
  sent_at.reserve(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if ((*statuses)[i] != kOk) continue;
    if (lock_of[i] != SIZE_MAX) {
      const Status s = locked(taken[lock_of[i]]);
      if (s != kOk) {
        (*statuses)[i] = s;
        continue;
      }
    }
    const Change& c = changes[i];
    EngineChange e{EngineChange::Kind::kInsert, primes[i], {}, {}};
    if (c.kind == ChangeKind::kRemove) {
      e.kind = EngineChange::Kind::kErase;
    } else {
      e.kind = c.kind == ChangeKind::kWrite ? EngineChange::Kind::kInsert
                                            : EngineChange::Kind::kUpdate;
      e.alternate = alternate_of(c.record);
      e.record = std::string_view(c.record, c.length);
    }
    sent.push_back(e);
    sent_at.push_back(i);
  }
  std::vector<Outcome> outcomes;
  std::vector<bool> changed;
  if (!sent.empty()) engine->change_each(sent, &outcomes, &changed);
  locks.release_for_changes(to_lock, temporary, group_open());
  for (std::size_t j = 0; j < sent.size(); ++j) {
    const std::size_t i = sent_at[j];
    const Outcome o = j < outcomes.size() ? outcomes[j] : Outcome::kFailed;
    const bool did = j < changed.size() && changed[j];
    note_change_outcome(o, did);
    Status s = outcome(o);
    if (s == kOk && changes[i].kind != ChangeKind::kWrite && !did) {
      s = kNotFound;
    }
    (*statuses)[i] = s;
  }
  for (const Status& s : *statuses) {
    if (s != kOk) return set(s);
  }
  return set(kOk);
}

Status IndexedFile::Impl::begin_group() {
  if (!open) return set(kNotOpen);
  if (is_part) {
    return set(host != nullptr && host->in_group ? kAlreadyOpen : kNotOutput);
  }
  if (mode == OpenMode::kInput) return set(kNotOutput);
  if (in_group) return set(kAlreadyOpen);
  end_view();
  Outcome o = engine->begin_group();
  if (o != Outcome::kOk) return set(outcome(o));
  in_group = true;
  return set(kOk);
}

Status IndexedFile::Impl::end_group() {
  if (!open || !in_group) return set(kNotOpen);
  Outcome o = engine->commit_group();
  if (o != Outcome::kOk) ++own_changes;  // this open's view lost the group
  in_group = false;
  locks.release_group();
  return set(outcome(o));
}

// --- the interface -----------------------------------------------------------

IndexedFile::IndexedFile(std::string path, FileDescription description,
                         Store store)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(path);
  impl_->desc = description;
  impl_->store = std::move(store);
}

IndexedFile::IndexedFile(IndexedFile& host, std::string name,
                         FileDescription description)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = host.impl_->path;
  impl_->desc = description;
  impl_->store = host.impl_->store;
  impl_->is_part = true;
  impl_->host = host.impl_.get();
  impl_->part_name = std::move(name);
  impl_->host->parts.push_back(impl_.get());
}

IndexedFile::~IndexedFile() {
  if (impl_->open) close();
  for (Impl* part : impl_->parts) part->host = nullptr;
  if (Impl* host = impl_->host; host != nullptr) {
    std::erase(host->parts, impl_.get());
  }
}

Status IndexedFile::open(OpenMode mode, Sharing sharing) {
  return impl_->open_file(mode, sharing, false);
}

Status IndexedFile::open_or_create(Sharing sharing) {
  return impl_->open_file(OpenMode::kInputOutput, sharing, true);
}

void IndexedFile::set_journal(Journal journal) { impl_->journal = journal; }

Status IndexedFile::close() { return impl_->close_file(); }

bool IndexedFile::is_open() const { return impl_->open; }

Status IndexedFile::read(KeyRef key, char* record, std::size_t* length,
                         bool lock) {
  return impl_->read_keyed(key, record, length, lock);
}

Status IndexedFile::start(KeyRef key, StartOp op, const char* record,
                          std::size_t key_length) {
  return impl_->start(key, op, record, key_length);
}

Status IndexedFile::find_next(const RecordFilter& filter, char* record,
                              std::size_t* length) {
  return impl_->find_next(filter, record, length);
}

Status IndexedFile::read_next(char* record, std::size_t* length) {
  return impl_->read_sequential(Direction::kForward, record, length);
}

Status IndexedFile::read_previous(char* record, std::size_t* length) {
  return impl_->read_sequential(Direction::kBackward, record, length);
}

Status IndexedFile::write(const char* record, std::size_t length) {
  return impl_->change(record, length, false);
}

Status IndexedFile::rewrite(const char* record, std::size_t length) {
  return impl_->change(record, length, true);
}

Status IndexedFile::remove(const char* record) { return impl_->remove(record); }

Status IndexedFile::change_each(const std::vector<Change>& changes,
                                std::vector<Status>* statuses) {
  return impl_->change_each(changes, statuses);
}

Status IndexedFile::commit() {
  if (!impl_->open) return impl_->set(kNotOpen);
  impl_->end_view();
  impl_->locks.release_all_but_group();
  return impl_->set(kOk);
}

Status IndexedFile::begin_change_group() { return impl_->begin_group(); }

Status IndexedFile::remove_if_empty() {
  Impl& i = *impl_;
  if (!i.open) return i.set(kNotOpen);
  if (i.is_part || i.mode != OpenMode::kInputOutput || !i.exclusive ||
      i.in_group) {
    return i.set(kNotOutput);
  }
  const Outcome o = i.engine->remove_if_empty();
  if (o != Outcome::kOk) return i.set(i.outcome(o));
  close();
  return i.set(kOk);
}

Status IndexedFile::make_key_index() {
  Impl& i = *impl_;
  if (!i.open) return i.set(kNotOpen);
  if (i.is_part || i.mode == OpenMode::kInput) return i.set(kNotOutput);
  i.end_view();
  const std::optional<Outcome> o = i.engine->make_key_index();
  return i.set(o ? i.outcome(*o) : kOk);
}

Status IndexedFile::drop_key_index() {
  Impl& i = *impl_;
  if (!i.open) return i.set(kNotOpen);
  if (i.is_part || i.mode == OpenMode::kInput) return i.set(kNotOutput);
  i.end_view();
  const std::optional<Outcome> o = i.engine->drop_key_index();
  return i.set(o ? i.outcome(*o) : kOk);
}

void IndexedFile::begin_load() {
  Impl& i = *impl_;
  if (!i.open || i.is_part || i.mode == OpenMode::kInput) return;
  i.engine->begin_load();
}

Status IndexedFile::end_load() {
  Impl& i = *impl_;
  if (!i.open || i.is_part || i.mode == OpenMode::kInput) return i.set(kOk);
  return i.set(i.outcome(i.engine->end_load()));
}

bool IndexedFile::has_key_index() {
  Impl& i = *impl_;
  if (!i.open || i.is_part) return false;
  return i.engine->has_key_index().value_or(true);
}

Status IndexedFile::check_integrity() {
  if (!impl_->open) return impl_->set(kNotOpen);
  return impl_->set(impl_->outcome(impl_->engine->check_integrity()));
}

Status IndexedFile::end_change_group() { return impl_->end_group(); }

bool IndexedFile::in_change_group() const { return impl_->in_group; }

const Status& IndexedFile::status() const { return impl_->status; }

const std::string& IndexedFile::path() const { return impl_->path; }

const Store& IndexedFile::store() const { return impl_->store; }

const std::string& IndexedFile::failure_text() const { return impl_->failure; }

std::string IndexedFile::take_notice() {
  return impl_->open ? impl_->engine->take_notice() : std::string();
}
const std::string& IndexedFile::refused_file() const { return impl_->refused; }
const std::string& IndexedFile::failure_cause() const { return impl_->cause; }

std::string IndexedFile::failure_meaning() const {
  if (!impl_->cause.empty()) return impl_->cause;
  return std::string(status_meaning(impl_->status));
}

}  // namespace blz::isam
