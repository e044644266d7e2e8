// Searches on a file large enough to be read side by side by worker
// threads: the same record as a plain reading in key order finds, every
// record the condition passes shown in order, and the divider keys it is
// cut at.
#include <sqlite3.h>

#include <random>

#include "isam_test_util.h"
#include "platform/isam/sqlite_key_dividers.h"

namespace blz::isam {
namespace {

using testing::ScratchDir;

// Records of the bank file's shape: 155 bytes, prime key 0-7, alternate
// key 8-44.
FileDescription description() {
  return FileDescription{155, 155, KeySpec{0, 8}, KeySpec{8, 37}};
}
constexpr std::size_t kRecords = 45000;

class SplitSearchTest : public ::testing::Test {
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
ScratchDir* SplitSearchTest::dir_ = nullptr;
std::vector<std::string>* SplitSearchTest::all_ = nullptr;

TEST_F(SplitSearchTest, TheFileIsLargeEnoughToBeSplit) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_GE(sqlite3_column_int64(st, 0), 2048);  // the engine's threshold
  sqlite3_finalize(st);
  // Dividers: ascending keys of the file, enough for several parts.
  const std::vector<std::string> d = key_dividers(db, 37, 20);
  sqlite3_close(db);
  ASSERT_GE(d.size(), 20u);
  std::vector<std::string> keys;
  for (const std::string& r : *all_) keys.push_back(key_of(r));
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(d[i - 1], d[i]);
    }
    EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), d[i])) << i;
  }
}

TEST_F(SplitSearchTest, FindsWhatReadingInKeyOrderFinds) {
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
      // The condition passes a fifth of the records, which fill what the
      // workers may hold; accept takes one near the end.
      {"many pass, one taken", "KOELN",
       [&](const std::string& r) {
         return key_of(r) == key_of((*all_)[all_->size() - 3]);
       },
       0, std::nullopt},
      {"none taken", "BONN", [](const std::string&) { return false; }, 0,
       std::nullopt},
      // Few pass, so that the workers hold all of them: every one shown.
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

}  // namespace
}  // namespace blz::isam
