// A random sequence of operations on two opens of one file, checked against
// an in-memory model: the records, and the position of the first open with
// its keyset rule (next = smallest key above the last one, as the file is
// now).
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

using testing::record;
using testing::ScratchDir;
using testing::small_description;

// Answers with the same two-digit statuses the tests expect of IndexedFile: "00" done, "22"
// duplicate key, "23" no such record, "10" nothing further that way, "46" no position. The two
// maps must stay in step: each record has one entry in both, and by_alternate leads back to its
// prime key. std::string compares bytes as unsigned, so \0 sorts first and \xff last.
struct Model {
  std::map<std::string, std::string> by_prime;      // prime key -> record
  std::map<std::string, std::string> by_alternate;  // alternate -> prime

  // key, position and inclusive mean something only while this is true. Changes to records leave
  // all four alone, so the position may name a key that has since been removed.
  bool has_position = false;
  KeyRef key = KeyRef::kPrime;
  std::string position;
  // True only after start: the record at position itself still counts for the next step. Reads and
  // finds clear it, so the following step goes strictly past.
  bool inclusive = false;

  static std::string prime_of(const std::string& r) { return r.substr(0, 4); }
  static std::string alt_of(const std::string& r) { return r.substr(4, 6); }

  std::string write(const std::string& r) {
    // Both keys are checked before either map changes, so a refused write leaves the model as it
    // was.
    if (by_prime.count(prime_of(r)) || by_alternate.count(alt_of(r)))
      return "22";
    by_prime[prime_of(r)] = r;
    by_alternate[alt_of(r)] = prime_of(r);
    return "00";
  }
  std::string rewrite(const std::string& r) {
    auto it = by_prime.find(prime_of(r));
    if (it == by_prime.end()) return "23";
    auto a = by_alternate.find(alt_of(r));
    // An alternate key already held by this same record is no duplicate; only another record's
    // claim on it is refused.
    if (a != by_alternate.end() && a->second != prime_of(r)) return "22";
    // The old alternate key goes first: if the record keeps its key, erasing after the insert
    // would lose the entry. It is read from the stored record, which is therefore replaced last.
    by_alternate.erase(alt_of(it->second));
    by_alternate[alt_of(r)] = prime_of(r);
    it->second = r;
    return "00";
  }
  std::string remove(const std::string& prime) {
    auto it = by_prime.find(prime);
    if (it == by_prime.end()) return "23";
    // Done before the prime entry goes, because the alternate key is read out of the record that
    // entry holds.
    by_alternate.erase(alt_of(it->second));
    by_prime.erase(it);
    return "00";
  }
  // All records in the order of key k, as (key, record).
  std::vector<std::pair<std::string, std::string>> ordered(KeyRef k) const {
    std::vector<std::pair<std::string, std::string>> v;
    if (k == KeyRef::kPrime) {
      for (auto& [p, r] : by_prime) v.emplace_back(p, r);
    } else {
      for (auto& [a, p] : by_alternate) v.emplace_back(a, by_prime.at(p));
    }
    return v;
  }
  // Status and record of read next (forward) or previous.
  std::pair<std::string, std::string> step(bool forward) {
    if (!has_position) return {"46", ""};
    // A sorted copy taken at each step, so changes made since the last one are seen; found points
    // into it and must not outlive it.
    auto v = ordered(key);
    const std::pair<std::string, std::string>* found = nullptr;
    if (forward) {
      for (auto& e : v)
        if (inclusive ? e.first >= position : e.first > position) {
          found = &e;
          break;
        }
    } else {
      for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (inclusive ? it->first <= position : it->first < position) {
          found = &*it;
          break;
        }
    }
    // Running off an end keeps the position. After reading the last key and then getting "10", a
    // step back gives the record before that last key.
    if (found == nullptr) return {"10", ""};
    position = found->first;
    inclusive = false;
    return {"00", found->second};
  }
  // find_next: the first record after the position (keyset rule) up to
  // `last` (all keys when empty) that `accept` takes; every record on the
  // way is stepped over.
  std::pair<std::string, std::string> find(
      const std::string& last,
      const std::function<bool(const std::string&)>& accept) {
    if (!has_position) return {"46", ""};
    for (auto& [k, r] : ordered(key)) {
      if (inclusive ? k < position : k <= position) continue;
      // Only as many bytes as `last` has are compared, so a bound of "B" still takes in "BA" and
      // "BB" and stops at "C".
      if (!last.empty() && k.substr(0, last.size()) > last) break;
      if (accept(r)) {
        position = k;
        inclusive = false;
        return {"00", r};
      }
    }
    // Unlike step, a search that finds nothing drops the position, so a step right after it
    // answers "46".
    has_position = false;
    return {"10", ""};
  }
  std::string start(KeyRef k, StartOp op, const std::string& prefix) {
    auto v = ordered(k);
    auto pre = [&](const std::string& key) {
      return key.substr(0, prefix.size());
    };
    const std::pair<std::string, std::string>* found = nullptr;
    if (op == StartOp::kLess || op == StartOp::kLessOrEqual) {
      // Walks down from the highest key, so the hit is the largest one that fits. With prefix "B",
      // kLessOrEqual lands on the last key beginning with B, while kLess lands below all of those.
      for (auto it = v.rbegin(); it != v.rend(); ++it) {
        bool ok = op == StartOp::kLess ? pre(it->first) < prefix
                                       : pre(it->first) <= prefix;
        if (ok) {
          found = &*it;
          break;
        }
      }
    } else {
      for (auto& e : v) {
        bool ok = op == StartOp::kEqual     ? pre(e.first) == prefix
                  : op == StartOp::kGreater ? pre(e.first) > prefix
                                            : pre(e.first) >= prefix;
        if (ok) {
          found = &e;
          break;
        }
        if (op == StartOp::kEqual && pre(e.first) > prefix) break;
      }
    }
    // A start that fails also loses whatever position there was before.
    has_position = found != nullptr;
    if (!found) return "23";
    key = k;
    position = found->first;
    inclusive = true;
    return "00";
  }
};

class IndexedFileModelTest : public testing::EngineTest {};
BLZ_FOR_EACH_ENGINE(IndexedFileModelTest);

// Each round draws one operation, applies it to the file and to the model, and compares status and
// record at once, so a failure points at the first round where they part.
TEST_P(IndexedFileModelTest, RandomOperationsMatchTheModel) {
  ScratchDir dir;
  const std::string path = dir.file("m.idd");
  IndexedFile f(path, small_description(), store()),
      g(path, small_description(), store());
  // Opening for output and closing creates the empty file, which both opens can then share for
  // input and output.
  ASSERT_EQ(f.open(OpenMode::kOutput).str(), "00");
  ASSERT_EQ(f.close().str(), "00");
  ASSERT_EQ(f.open(OpenMode::kInputOutput).str(), "00");
  ASSERT_EQ(g.open(OpenMode::kInputOutput).str(), "00");

  std::mt19937 rng(20240611);
  const char alphabet[] = {'\0', 'A', 'B', 'C', '\xff'};
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  auto key = [&](std::size_t len) {
    std::string k;
    // The first two bytes take any of five values, the others only \0 or A. That leaves 5*5*2*2 =
    // 100 prime keys, few enough for 3000 rounds to meet duplicates and existing records often.
    for (std::size_t i = 0; i < len; ++i) k += alphabet[pick(i < 2 ? 5 : 2)];
    return k;
  };
  Model m;
  const StartOp ops[] = {StartOp::kEqual, StartOp::kGreaterOrEqual,
                         StartOp::kGreater, StartOp::kLess,
                         StartOp::kLessOrEqual};
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    // g only writes, rewrites and removes. Everything that uses or moves a position goes through
    // f, because the model keeps a single position.
    IndexedFile& h = pick(3) == 0 ? g : f;  // g: another user
    // The payload is the round number padded with dots, so byte 10 is its first digit: round 125
    // gives '1'. The search below picks records by that byte.
    std::string r = record(key(4), key(6), std::to_string(i));
    int what = pick(20);
    if (what < 3) {
      ASSERT_EQ(h.write(r.data(), 20).str(), m.write(r));
    } else if (what < 5) {
      ASSERT_EQ(h.rewrite(r.data(), 20).str(), m.rewrite(r));
    } else if (what < 6) {
      ASSERT_EQ(h.remove(r.data()).str(), m.remove(r.substr(0, 4)));
    } else if (what < 8) {
      KeyRef k = pick(2) ? KeyRef::kPrime : KeyRef::kAlternate;
      std::string buf = r;
      Status s = f.read(k, buf.data());
      std::string wanted =
          k == KeyRef::kPrime ? r.substr(0, 4) : r.substr(4, 6);
      bool exists = k == KeyRef::kPrime ? m.by_prime.count(wanted)
                                        : m.by_alternate.count(wanted);
      ASSERT_EQ(s.str(), exists ? "00" : "23");
      // A keyed read sets the position on success and drops it on failure; the next step then goes
      // past the record just read.
      m.has_position = exists;
      if (exists) {
        ASSERT_EQ(buf, m.by_prime.at(k == KeyRef::kPrime
                                         ? wanted
                                         : m.by_alternate.at(wanted)));
        m.key = k;
        m.position = wanted;
        m.inclusive = false;
      }
    } else if (what < 10) {
      KeyRef k = pick(2) ? KeyRef::kPrime : KeyRef::kAlternate;
      std::size_t full = k == KeyRef::kPrime ? 4 : 6;
      // From one byte up to the whole key, so starts on partial keys are covered too.
      std::size_t len = 1 + pick(static_cast<int>(full));
      StartOp op = ops[pick(5)];
      std::string prefix =
          (k == KeyRef::kPrime ? r.substr(0, 4) : r.substr(4, 6))
              .substr(0, len);
      ASSERT_EQ(f.start(k, op, r.data(), len).str(), m.start(k, op, prefix))
          << static_cast<int>(op) << " len " << len;
    } else if (what < 12) {
      // A search: records whose alternate key holds `piece`, or whose
      // payload begins with `mark`, with the engine's condition saying so.
      const std::string piece = key(1 + pick(2));
      const char mark = "0123456789"[pick(10)];
      auto wanted = [&](std::string_view x) {
        return x.substr(4, 6).find(piece) != std::string_view::npos ||
               x[10] == mark;
      };
      RecordFilter filter;
      std::vector<std::string> shown;
      filter.accept = [&](std::string_view x) {
        shown.emplace_back(x);
        return wanted(x);
      };
      // States the same test as `wanted`: either entry is enough. The two must agree, or the
      // checks on what the filter was shown would fail for the wrong reason.
      filter.any_of = {{Contained{4, 6, piece}},
                       {Contained{10, 1, std::string(1, mark)}}};
      std::string last;
      if (pick(2)) {
        last = key(1 + pick(2));
        filter.last_key = last;
      }
      std::string buf(20, '?');
      Status s = f.find_next(filter, buf.data());
      // Taken before m.find, which moves the position on a hit; the range below has to be rebuilt
      // from where the search began.
      const bool had_position = m.has_position;
      const KeyRef position_key = m.key;  // m.find may drop the position
      const std::string from = m.position;
      const bool from_inclusive = m.inclusive;
      auto [st, expected] =
          m.find(last, [&](const std::string& x) { return wanted(x); });
      ASSERT_EQ(s.str(), st) << "find";
      if (st == "00") {
        ASSERT_EQ(buf, expected);
      }
      // What the filter saw: records of the range in key order, ending with
      // the one found, and every record the condition passes on the way.
      if (had_position) {
        std::vector<std::string> range, must;
        for (auto& [kk, x] : m.ordered(position_key)) {
          if (from_inclusive ? kk < from : kk <= from) continue;
          if (!last.empty() && kk.substr(0, last.size()) > last) break;
          range.push_back(x);
          if (wanted(x)) must.push_back(x);
          if (st == "00" && x == expected) break;
        }
        if (st == "00") {
          ASSERT_FALSE(shown.empty());
          ASSERT_EQ(shown.back(), expected);
        }
        // Each match moves `at` on by one, so a record shown twice fails as well. With range a, b,
        // c, showing a, c passes, but c, a runs off the end.
        std::size_t at = 0;  // shown is a subsequence of range
        for (const std::string& x : shown) {
          while (at < range.size() && range[at] != x) ++at;
          ASSERT_LT(at, range.size()) << "shown out of order or range";
          ++at;
        }
        for (const std::string& x : must)
          ASSERT_NE(std::find(shown.begin(), shown.end(), x), shown.end());
      }
    } else {
      bool forward = what < 16;
      std::string buf(20, '?');
      Status s =
          forward ? f.read_next(buf.data()) : f.read_previous(buf.data());
      auto [st, expected] = m.step(forward);
      ASSERT_EQ(s.str(), st) << (forward ? "next" : "previous");
      if (st == "00") {
        ASSERT_EQ(buf, expected);
      }
    }
  }
}

// Changes many at once (change_each) among single ones, by two opens:
// each answered as if it came alone in turn, the file then as the model.
TEST_P(IndexedFileModelTest, ChangesAtOnceMatchTheModel) {
  ScratchDir dir;
  const std::string path = dir.file("c.idd");
  IndexedFile f(path, small_description(), store()),
      g(path, small_description(), store());
  ASSERT_EQ(f.open_or_create().str(), "00");
  ASSERT_EQ(g.open(OpenMode::kInputOutput).str(), "00");
  std::mt19937 rng(20250101);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  auto key = [&](std::size_t len) {
    std::string k;
    // Only the first two bytes vary, among A, B and C, so there are 9 prime and 9 alternate keys
    // and changes within one batch often collide.
    for (std::size_t i = 0; i < len; ++i) k += "ABC"[pick(i < 2 ? 3 : 1)];
    return k;
  };
  Model m;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    IndexedFile& h = pick(2) == 0 ? g : f;
    const bool in_group = pick(4) == 0;
    if (in_group) {
      ASSERT_EQ(h.begin_change_group().str(), "00");
    }
    std::vector<std::string> records;
    std::vector<IndexedFile::Change> changes;
    std::vector<std::string> expected;
    const int n = 1 + pick(12);
    // Room for all n up front keeps the strings from moving as more are added, so each r.data()
    // put in a change is still valid when change_each runs.
    records.reserve(n);
    for (int j = 0; j < n; ++j) {
      records.push_back(record(key(4), key(6), std::to_string(round)));
      const std::string& r = records.back();
      // The model takes each change as it is drawn, so a later one sees the earlier ones: two
      // writes of the same new record in a batch expect "00", then "22".
      switch (pick(4)) {
        case 0:
        case 1:  // runs of writes, as the import gives them
          changes.push_back({IndexedFile::ChangeKind::kWrite, r.data(), 20});
          expected.push_back(m.write(r));
          break;
        case 2:
          changes.push_back({IndexedFile::ChangeKind::kRewrite, r.data(), 20});
          expected.push_back(m.rewrite(r));
          break;
        default:
          changes.push_back({IndexedFile::ChangeKind::kRemove, r.data(), 0});
          expected.push_back(m.remove(r.substr(0, 4)));
      }
    }
    std::vector<Status> statuses;
    // The return value is the first status other than "00", or "00" if there is none; the list has
    // one status per change, and a failure does not stop those after it.
    const Status first = h.change_each(changes, &statuses);
    std::vector<std::string> got;
    for (const Status& st : statuses) got.push_back(st.str());
    ASSERT_EQ(got, expected);
    std::string first_failed = "00";
    for (const std::string& e : expected) {
      if (e != "00") {
        first_failed = e;
        break;
      }
    }
    ASSERT_EQ(first.str(), first_failed);
    if (in_group) {
      ASSERT_EQ(h.end_change_group().str(), "00");
    }
  }
  // The file holds what the model holds, in either order.
  for (KeyRef k : {KeyRef::kPrime, KeyRef::kAlternate}) {
    std::vector<std::string> file_order;
    // Keys of spaces sort below any made of A, B and C, so the start lands on the first record. If
    // the file is empty the start fails, and the model must be empty too.
    std::string r = record("", "");
    if (f.start(k, StartOp::kGreaterOrEqual, r.data()).str() == "00") {
      while (f.read_next(r.data()).str() == "00") file_order.push_back(r);
    }
    std::vector<std::string> model_order;
    for (const auto& [key_bytes, rec] : m.ordered(k))
      model_order.push_back(rec);
    EXPECT_EQ(file_order, model_order);
  }
}

}  // namespace
}  // namespace blz::isam
