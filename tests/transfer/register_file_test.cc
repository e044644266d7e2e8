// The import register, in the file "blz.bbk" and as a table of a database:
// entries kept across loads, one import at a time, entries found in any
// order; and of the file: a torn last entry, compaction, and a file that is
// not a register.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "pg_test_database.h"
#include "transfer/import_register.h"
#include "transfer/record_ids.h"

namespace blz::transfer {
namespace {

namespace fs = std::filesystem;

RegisterEntry entry(std::uint32_t id, const char* number,
                    RegisterState state = RegisterState::kImported) {
  RegisterEntry e;
  e.state = state;
  e.record_id = record_id_text(id);
  e.record.record_number = number;
  e.record.set_search_key("37040044KOELN " + std::to_string(id));
  return e;
}

// Every entry (by Datensatznummer), as for_each gives them.
std::map<std::uint32_t, std::string> entries_of(ImportRegister& r) {
  std::map<std::uint32_t, std::string> all;
  std::string error;
  EXPECT_TRUE(r.for_each(
      [&](const RegisterEntry& e) {
        all[record_id_number(e.record_id)] =
            std::string(1, static_cast<char>(e.state)) +
            e.record.record_number.str();
      },
      error))
      << error;
  return all;
}

class RegisterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/blz-register-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/blz.bbk";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A register as the next import finds it: locked and loaded.
  std::unique_ptr<ImportRegister> opened() {
    auto r = open_register_file(folder_);
    std::string error;
    EXPECT_TRUE(r->lock(error)) << error;
    EXPECT_TRUE(r->load(error)) << error;
    return r;
  }

  std::string folder_;
  std::string path_;
};

// Each register: the file (false) and the table of a database (true).
class RegisterTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/blz-register-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    if (!GetParam()) return;
    if (!blz::testing::server_configured()) {
      GTEST_SKIP() << "no PostgreSQL test server";
    }
    database_.emplace();
    ASSERT_TRUE(database_->ok()) << database_->error();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::unique_ptr<ImportRegister> make() {
    return GetParam() ? open_register_table({database_->conninfo()})
                      : open_register_file(folder_);
  }
  std::unique_ptr<ImportRegister> opened() {
    auto r = make();
    std::string error;
    EXPECT_TRUE(r->lock(error)) << error;
    EXPECT_TRUE(r->load(error)) << error;
    return r;
  }

  std::string folder_;
  std::optional<blz::testing::TestDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Stores, RegisterTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "PostgreSQL"
                                                         : "File");
                         });

TEST_P(RegisterTest, KeepsTheLastEntryOfEachRecordAcrossLoads) {
  {
    auto r = opened();
    ASSERT_TRUE(r->apply({}, {entry(1, "00000001"), entry(2, "00000002"),
                              entry(3, "00000003")}));
    ASSERT_TRUE(
        r->apply({record_id_text(2)},
                 {entry(3, "00000009"),
                  entry(4, "00000004", RegisterState::kDeletedByHand)}));
    std::string error;
    ASSERT_TRUE(r->save(error)) << error;
  }
  auto r = opened();
  const std::map<std::uint32_t, std::string> expected = {
      {1, "I00000001"}, {3, "I00000009"}, {4, "X00000004"}};
  EXPECT_EQ(entries_of(*r), expected);
  RegisterEntry found;
  EXPECT_EQ(r->find(3, found), ImportRegister::Lookup::kFound);
  EXPECT_EQ(found.record.record_number, Text<8>("00000009"));
  EXPECT_EQ(found.record.search_key(), entry(3, "").record.search_key());
  EXPECT_EQ(r->find(2, found), ImportRegister::Lookup::kMissing);
}

TEST_P(RegisterTest, OneImportAtATime) {
  auto first = opened();
  auto second = make();
  std::string error;
  EXPECT_FALSE(second->lock(error));
  EXPECT_NE(error.find("schon ein Import"), std::string::npos) << error;
  ASSERT_TRUE(first->save(error)) << error;
  first.reset();
  auto third = make();
  EXPECT_TRUE(third->lock(error)) << error;
}

// The import asks mostly in rising order, but not only.
TEST_P(RegisterTest, FindsEntriesInAnyOrder) {
  std::vector<std::uint32_t> ids;
  {
    auto r = opened();
    std::vector<RegisterEntry> puts;
    for (std::uint32_t id = 3; id < 30000; id += 3) {
      ids.push_back(id);
      char number[12];
      std::snprintf(number, sizeof number, "%08u", id);
      puts.push_back(entry(id, number));
    }
    ASSERT_TRUE(r->apply({}, puts));
    std::string error;
    ASSERT_TRUE(r->save(error)) << error;
  }
  auto r = opened();
  std::vector<std::uint32_t> order = ids;
  std::vector<std::uint32_t> backwards(ids.rbegin(), ids.rend());
  std::vector<std::uint32_t> shuffled = ids;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  for (const auto* asked : {&order, &backwards, &shuffled}) {
    for (std::size_t i = 0; i < asked->size(); i += asked == &order ? 1 : 37) {
      const std::uint32_t id = (*asked)[i];
      RegisterEntry found;
      ASSERT_EQ(r->find(id, found), ImportRegister::Lookup::kFound) << id;
      ASSERT_EQ(record_id_number(found.record_id), id);
      ASSERT_EQ(std::stoul(found.record.record_number.str()), id);
      ASSERT_EQ(r->find(id + 1, found), ImportRegister::Lookup::kMissing);
    }
  }
  EXPECT_EQ(entries_of(*r).size(), ids.size());
}

TEST_F(RegisterFileTest, ATornLastEntryIsCutOffBeforeTheNextAppend) {
  {
    auto r = opened();
    ASSERT_TRUE(r->apply({}, {entry(1, "00000001"), entry(2, "00000002")}));
  }
  // An import killed while it appended: part of a third entry.
  const auto whole = fs::file_size(path_);
  std::ofstream(path_, std::ios::app) << std::string(50, 'I');
  {
    auto r = opened();
    EXPECT_EQ(fs::file_size(path_), whole);
    ASSERT_TRUE(r->apply({}, {entry(5, "00000005")}));
  }
  auto r = opened();
  const std::map<std::uint32_t, std::string> expected = {
      {1, "I00000001"}, {2, "I00000002"}, {5, "I00000005"}};
  EXPECT_EQ(entries_of(*r), expected);
}

TEST_F(RegisterFileTest, SaveRewritesTheFileOnlyWhenEntriesNoLongerCount) {
  auto inode = [&] {
    struct stat st;
    EXPECT_EQ(::stat(path_.c_str(), &st), 0);
    return st.st_ino;
  };
  std::string error;
  {
    auto r = opened();
    ASSERT_TRUE(r->apply({}, {entry(1, "00000001"), entry(2, "00000002")}));
    ASSERT_TRUE(r->save(error)) << error;
  }
  const auto first = inode();
  const auto size = fs::file_size(path_);
  {
    auto r = opened();
    ASSERT_TRUE(r->apply({record_id_text(1)}, {entry(2, "00000007")}));
    ASSERT_TRUE(r->save(error)) << error;
  }
  EXPECT_NE(inode(), first);  // written anew under the temporary name
  EXPECT_EQ(fs::file_size(path_), size - 163);
  EXPECT_FALSE(fs::exists(path_ + ".neu"));
  auto r = opened();
  EXPECT_EQ(entries_of(*r),
            (std::map<std::uint32_t, std::string>{{2, "I00000007"}}));
}

TEST_F(RegisterFileTest, AFileOfAnotherKindIsRefused) {
  std::ofstream(path_) << "BLZBBK2\nsomething else";
  auto r = open_register_file(folder_);
  std::string error;
  ASSERT_TRUE(r->lock(error)) << error;
  EXPECT_FALSE(r->load(error));
  EXPECT_NE(error.find("ist kein Import-Verzeichnis"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace blz::transfer
