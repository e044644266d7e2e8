// The import register in "blz.bbk": entries kept across loads, a torn last
// entry, compaction, and a file that is not a register.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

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

  // Every entry (by Datensatznummer), as for_each gives them.
  static std::map<std::uint32_t, std::string> entries(ImportRegister& r) {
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

  std::string folder_;
  std::string path_;
};

TEST_F(RegisterFileTest, KeepsTheLastEntryOfEachRecordAcrossLoads) {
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
  EXPECT_EQ(entries(*r), expected);
  RegisterEntry found;
  EXPECT_EQ(r->find(3, found), ImportRegister::Lookup::kFound);
  EXPECT_EQ(found.record.record_number, Text<8>("00000009"));
  EXPECT_EQ(found.record.search_key(), entry(3, "").record.search_key());
  EXPECT_EQ(r->find(2, found), ImportRegister::Lookup::kMissing);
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
  EXPECT_EQ(entries(*r), expected);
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
  EXPECT_EQ(entries(*r),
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
