// Searches on a file of some thousands of records, written out of key
// order: the same record as a plain reading in key order finds; a filter on
// whole records is shown, in order, every record its condition passes; a
// filter on keys is shown every key of the range, in order; the key index
// changes none of it and follows every change.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

using testing::ScratchDir;

// Records of the bank file's shape: 155 bytes, prime key 0-7, alternate
// key 8-44.
FileDescription description() {
  return FileDescription{155, 155, KeySpec{0, 8}, KeySpec{8, 37}};
}
constexpr std::size_t kRecords = 6000;

class SqliteSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    IndexedFile out(path(), description());
    ASSERT_EQ(out.open(OpenMode::kOutput).str(), "00");
    ASSERT_EQ(out.begin_change_group().str(), "00");
    std::mt19937 random(17);
    const char* towns[] = {"BERLIN", "KOELN", "BONN", "AACHEN", "ESSEN"};
    for (std::size_t i = 0; i < kRecords; ++i) {
      char key[48];
      // Keys in a random order of writing, so that the table is not built
      // in key order.
      std::snprintf(key, sizeof key, "%08u%-29s",
                    static_cast<unsigned>(random() % 90000000 + 10000000),
                    towns[random() % 5]);
      std::string r(155, '.');
      std::snprintf(r.data(), 9, "%08zu", i);
      r.replace(8, 37, key);
      r.replace(60, 4, i % 997 == 0 ? "RARE" : "MANY");
      const Status s = out.write(r.data(), r.size());
      ASSERT_TRUE(s.str() == "00" || s.str() == "22") << s.str();
    }
    ASSERT_EQ(out.end_change_group().str(), "00");
    ASSERT_EQ(out.close().str(), "00");
    // Every record in key order, as read next gives them.
    IndexedFile in(path(), description());
    ASSERT_EQ(in.open(OpenMode::kInput).str(), "00");
    std::string r(155, ' '), low(155, '\0');
    ASSERT_EQ(in.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, low.data())
                  .str(),
              "00");
    all_ = new std::vector<std::string>;
    while (in.read_next(r.data()).str() == "00") all_->push_back(r);
  }
  static void TearDownTestSuite() {
    delete all_;
    delete dir_;
  }
  static std::string path() { return dir_->file("big.idd"); }
  static std::string key_of(const std::string& r) { return r.substr(8, 37); }

  static ScratchDir* dir_;
  static std::vector<std::string>* all_;
};
ScratchDir* SqliteSearchTest::dir_ = nullptr;
std::vector<std::string>* SqliteSearchTest::all_ = nullptr;

TEST_F(SqliteSearchTest, FindsWhatReadingInKeyOrderFinds) {
  IndexedFile file(path(), description());
  ASSERT_EQ(file.open(OpenMode::kInput).str(), "00");
  struct Case {
    const char* what;
    std::string condition;  // contained in the key or at bytes 60-63
    std::function<bool(const std::string&)> accept;
    std::size_t from;  // index into all_ to start at (inclusive)
    std::optional<std::string> last;
  };
  const std::string& middle = (*all_)[kRecords / 2];
  const Case cases[] = {
      {"a rare record", "RARE",
       [](const std::string& r) { return r.substr(60, 4) == "RARE"; }, 0,
       std::nullopt},
      {"the next rare one", "RARE",
       [](const std::string& r) { return r.substr(60, 4) == "RARE"; },
       1 + static_cast<std::size_t>(std::find_if(all_->begin(), all_->end(),
                                                 [](const std::string& r) {
                                                   return r.substr(60, 4) ==
                                                          "RARE";
                                                 }) -
                                    all_->begin()),
       std::nullopt},
      // The condition passes a fifth of the records; accept takes one near
      // the end.
      {"many pass, one taken", "KOELN",
       [&](const std::string& r) {
         return key_of(r) == key_of((*all_)[all_->size() - 3]);
       },
       0, std::nullopt},
      {"none taken", "BONN", [](const std::string&) { return false; }, 0,
       std::nullopt},
      {"few pass, none taken", "RARE", [](const std::string&) { return false; },
       0, std::nullopt},
      {"within a last key", "RARE",
       [](const std::string& r) { return r.substr(60, 4) == "RARE"; },
       kRecords / 4, middle.substr(8, 4)},
      {"nothing passes", "XYZZY", [](const std::string&) { return true; }, 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> shown;
    RecordFilter f;
    f.accept = [&](std::string_view r) {
      shown.emplace_back(r);
      return c.accept(shown.back());
    };
    f.any_of = {{Contained{8, 37, c.condition}},
                {Contained{60, 4, c.condition}}};
    f.last_key = c.last;
    std::string r(155, '?');
    const std::string from = (*all_)[c.from];
    ASSERT_EQ(
        file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, from.data())
            .str(),
        "00");
    const Status s = file.find_next(f, r.data());

    // What reading in key order finds, and what it passes on the way.
    std::string expected;
    std::vector<std::string> must;
    for (std::size_t i = c.from; i < all_->size(); ++i) {
      const std::string& x = (*all_)[i];
      if (c.last && key_of(x).substr(0, c.last->size()) > *c.last) break;
      const bool may = key_of(x).find(c.condition) != std::string::npos ||
                       x.substr(60, 4) == c.condition;
      if (may) must.push_back(x);
      if (may && c.accept(x)) {
        expected = x;
        break;
      }
    }
    ASSERT_EQ(s.str(), expected.empty() ? "10" : "00");
    if (!expected.empty()) {
      EXPECT_EQ(r, expected);
    }
    EXPECT_EQ(shown, must);  // the engine tests the condition
    for (std::size_t i = 1; i < shown.size(); ++i)
      ASSERT_LT(key_of(shown[i - 1]), key_of(shown[i]));
  }
}

// A filter on keys is shown every key from the position on, in key order,
// up to the one it accepts, whatever its cheap condition says; the record
// found is that key's whole record, and no record goes to accept.
TEST_F(SqliteSearchTest, AKeyFilterIsShownEveryKeyOfItsRange) {
  IndexedFile file(path(), description());
  ASSERT_EQ(file.open(OpenMode::kInput).str(), "00");
  struct Case {
    const char* what;
    std::size_t from;  // index into all_ to start at (inclusive)
    std::function<bool(std::string_view key)> accept;
    std::optional<std::string> last;
  };
  const std::string wanted = key_of((*all_)[kRecords * 9 / 10]);
  const std::string middle = key_of((*all_)[kRecords / 2]);
  const Case cases[] = {
      {"one near the end", 0, [&](std::string_view k) { return k == wanted; },
       std::nullopt},
      {"the first key", 7, [](std::string_view) { return true; }, std::nullopt},
      {"none", kRecords / 3, [](std::string_view) { return false; },
       std::nullopt},
      {"none up to a last key", kRecords / 4,
       [](std::string_view) { return false; }, middle.substr(0, 4)},
      {"past the last key", kRecords / 4,
       [&](std::string_view k) { return k == wanted; }, middle.substr(0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> shown;
    RecordFilter f;
    f.accept_key = [&](std::string_view k) {
      shown.emplace_back(k);
      return c.accept(k);
    };
    f.accept = [](std::string_view) {
      ADD_FAILURE() << "a record shown to accept";
      return false;
    };
    f.any_of = {{Contained{8, 37, "NOWHERE"}}};  // passes nothing
    f.last_key = c.last;
    const std::string from = (*all_)[c.from];
    ASSERT_EQ(
        file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, from.data())
            .str(),
        "00");
    std::string r(155, '?');
    const Status s = file.find_next(f, r.data());

    std::vector<std::string> keys;
    std::string expected;
    for (std::size_t i = c.from; i < all_->size(); ++i) {
      const std::string k = key_of((*all_)[i]);
      if (c.last && k.substr(0, c.last->size()) > *c.last) break;
      keys.push_back(k);
      if (c.accept(k)) {
        expected = (*all_)[i];
        break;
      }
    }
    ASSERT_EQ(s.str(), expected.empty() ? "10" : "00");
    if (!expected.empty()) {
      EXPECT_EQ(r, expected);
    }
    EXPECT_EQ(shown, keys);
  }
}

}  // namespace
}  // namespace blz::isam

namespace blz::isam {
namespace {

// The same file with its key index: every search shows the same keys and
// records in the same order, and finds the same record, as on the file
// without it. The index is made once; an input-only open makes none.
TEST_F(SqliteSearchTest, TheKeyIndexChangesNoSearch) {
  const std::string indexed = dir_->file("indexed.idd");
  std::filesystem::copy_file(path(), indexed);
  IndexedFile plain(path(), description());
  ASSERT_EQ(plain.open(OpenMode::kInput).str(), "00");
  EXPECT_FALSE(plain.has_key_index());
  EXPECT_EQ(plain.make_key_index().str(), "48");
  IndexedFile with(indexed, description());
  ASSERT_EQ(with.open(OpenMode::kInputOutput).str(), "00");
  EXPECT_FALSE(with.has_key_index());
  ASSERT_EQ(with.make_key_index().str(), "00");
  EXPECT_TRUE(with.has_key_index());
  EXPECT_EQ(with.make_key_index().str(), "00");  // there already
  EXPECT_EQ(with.check_integrity().str(), "00");

  struct Case {
    const char* what;
    std::size_t from;  // index into all_ to start at (inclusive)
    bool by_key;       // accept_key, else accept on whole records
    std::function<bool(std::string_view)> accept;  // a key or a record
    std::optional<std::string> last;
  };
  const std::string wanted = key_of((*all_)[kRecords * 9 / 10]);
  const std::string middle = key_of((*all_)[kRecords / 2]);
  const Case cases[] = {
      {"a key near the end", 0, true,
       [&](std::string_view k) { return k == wanted; }, std::nullopt},
      {"a key containing KOELN", kRecords / 5, true,
       [](std::string_view k) {
         return k.find("KOELN") != std::string_view::npos;
       },
       std::nullopt},
      {"no key", 3, true, [](std::string_view) { return false; },
       std::nullopt},
      {"no key up to a last key", kRecords / 4, true,
       [](std::string_view) { return false; }, middle.substr(0, 4)},
      {"a key past the last key", kRecords / 4, true,
       [&](std::string_view k) { return k == wanted; }, middle.substr(0, 4)},
      {"a rare record", 0, false,
       [](std::string_view r) { return r.substr(60, 4) == "RARE"; },
       std::nullopt},
  };
  struct Seen {
    std::string status, record;
    std::vector<std::string> shown;
  };
  auto search = [](IndexedFile& file, const Case& c) {
    Seen seen;
    RecordFilter f;
    auto note = [&](std::string_view v) {
      seen.shown.emplace_back(v);
      return c.accept(v);
    };
    if (c.by_key) {
      f.accept_key = note;
    } else {
      f.accept = note;
    }
    f.last_key = c.last;
    const std::string from = (*all_)[c.from];
    EXPECT_EQ(
        file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, from.data())
            .str(),
        "00");
    std::string r(155, '?');
    seen.status = file.find_next(f, r.data()).str();
    seen.record = r;
    // The position stands at the record found.
    std::string next(155, '?');
    seen.record += "/" + file.read_next(next.data()).str() + next;
    return seen;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen a = search(plain, c);
    const Seen b = search(with, c);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.record, b.record);
    EXPECT_EQ(a.shown, b.shown);
    EXPECT_FALSE(a.shown.empty());
  }
}

// The key index taken away for a load: in a change group it goes with the
// group (and comes back when the group is rolled back), alone at once; a
// file without it answers "00" too, and an input-only open "48".
TEST_F(SqliteSearchTest, TheKeyIndexIsDroppedWithItsGroup) {
  const std::string indexed = dir_->file("dropped.idd");
  std::filesystem::copy_file(path(), indexed);
  IndexedFile file(indexed, description());
  ASSERT_EQ(file.open(OpenMode::kInputOutput).str(), "00");
  ASSERT_EQ(file.make_key_index().str(), "00");

  ASSERT_EQ(file.begin_change_group().str(), "00");
  ASSERT_EQ(file.drop_key_index().str(), "00");
  EXPECT_FALSE(file.has_key_index());
  ASSERT_EQ(file.close().str(), "00");  // rolls the group back
  ASSERT_EQ(file.open(OpenMode::kInputOutput).str(), "00");
  EXPECT_TRUE(file.has_key_index());

  ASSERT_EQ(file.drop_key_index().str(), "00");
  EXPECT_FALSE(file.has_key_index());
  EXPECT_EQ(file.drop_key_index().str(), "00");  // gone already
  IndexedFile reader(indexed, description());
  ASSERT_EQ(reader.open(OpenMode::kInput).str(), "00");
  EXPECT_FALSE(reader.has_key_index());
  EXPECT_EQ(reader.drop_key_index().str(), "48");
  EXPECT_EQ(file.check_integrity().str(), "00");
}

// Just after an open, making the key index trusts what the open read of the
// file only while nobody changed it since: an index another open dropped
// meanwhile, or this one dropped in its group, is made again.
TEST_F(SqliteSearchTest, TheKeyIndexIsMadeAfterChangesSinceTheOpen) {
  const std::string indexed = dir_->file("reopened.idd");
  std::filesystem::copy_file(path(), indexed);
  {
    IndexedFile maker(indexed, description());
    ASSERT_EQ(maker.open(OpenMode::kInputOutput).str(), "00");
    ASSERT_EQ(maker.make_key_index().str(), "00");
  }
  IndexedFile file(indexed, description());
  ASSERT_EQ(file.open(OpenMode::kInputOutput).str(), "00");  // with index
  IndexedFile other(indexed, description());
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  ASSERT_EQ(other.drop_key_index().str(), "00");
  ASSERT_EQ(file.make_key_index().str(), "00");
  EXPECT_TRUE(other.has_key_index());

  ASSERT_EQ(file.close().str(), "00");
  ASSERT_EQ(file.open(OpenMode::kInputOutput).str(), "00");  // with index
  ASSERT_EQ(file.begin_change_group().str(), "00");
  ASSERT_EQ(file.drop_key_index().str(), "00");
  ASSERT_EQ(file.make_key_index().str(), "00");
  ASSERT_EQ(file.end_change_group().str(), "00");
  EXPECT_TRUE(other.has_key_index());
  EXPECT_EQ(file.check_integrity().str(), "00");
}

// The index follows every write, rewrite and delete, also of an open that
// was made before the index was (another program knows nothing of it), also
// in a change group: the store checks it against the records, and a search
// by key on it finds what reading in key order finds.
TEST_F(SqliteSearchTest, TheKeyIndexFollowsEveryChange) {
  const std::string indexed = dir_->file("changed.idd");
  std::filesystem::copy_file(path(), indexed);
  IndexedFile older(indexed, description());
  ASSERT_EQ(older.open(OpenMode::kInputOutput).str(), "00");
  IndexedFile file(indexed, description());
  ASSERT_EQ(file.open(OpenMode::kInputOutput).str(), "00");
  ASSERT_EQ(file.make_key_index().str(), "00");

  auto record = [](const char* number, const char* key) {
    std::string r(155, '.');
    r.replace(0, std::strlen(number), number);
    std::string k = key;
    k.resize(37, ' ');
    r.replace(8, 37, k);
    return r;
  };
  std::string r = record("90000001", "00000001NEUSTADT");
  ASSERT_EQ(older.write(r.data(), r.size()).str(), "00");
  std::string moved = (*all_)[10];
  moved.replace(8, 37, record("", "99999999ZULETZT").substr(8, 37));
  ASSERT_EQ(older.rewrite(moved.data(), moved.size()).str(), "00");
  ASSERT_EQ(older.remove((*all_)[20].data()).str(), "00");
  ASSERT_EQ(older.begin_change_group().str(), "00");
  r = record("90000002", "00000002NEUDORF");
  ASSERT_EQ(older.write(r.data(), r.size()).str(), "00");
  ASSERT_EQ(older.remove((*all_)[30].data()).str(), "00");
  ASSERT_EQ(older.end_change_group().str(), "00");
  // A group rolled back leaves the index as the records.
  ASSERT_EQ(older.begin_change_group().str(), "00");
  r = record("90000003", "00000003WEG");
  ASSERT_EQ(older.write(r.data(), r.size()).str(), "00");
  ASSERT_EQ(older.close().str(), "00");
  EXPECT_EQ(file.check_integrity().str(), "00");

  std::vector<std::string> keys;
  std::string low(155, '\0'), x(155, ' ');
  ASSERT_EQ(
      file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, low.data())
          .str(),
      "00");
  while (file.read_next(x.data()).str() == "00") keys.push_back(key_of(x));
  ASSERT_EQ(keys.size(), all_->size());  // two written, two deleted
  for (const char* wanted : {"00000001NEUSTADT", "00000002NEUDORF",
                             "99999999ZULETZT", "00000003WEG"}) {
    SCOPED_TRACE(wanted);
    std::vector<std::string> shown;
    RecordFilter f;
    f.accept_key = [&](std::string_view k) {
      shown.emplace_back(k);
      return k.starts_with(wanted);
    };
    ASSERT_EQ(
        file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, low.data())
            .str(),
        "00");
    const bool there = std::string_view(wanted) != "00000003WEG";
    EXPECT_EQ(file.find_next(f, x.data()).str(), there ? "00" : "10");
    const auto end =
        std::find_if(keys.begin(), keys.end(), [&](const std::string& k) {
          return k.starts_with(wanted);
        });
    EXPECT_EQ(shown, std::vector<std::string>(
                         keys.begin(), end == keys.end() ? end : end + 1));
  }
}

}  // namespace
}  // namespace blz::isam
