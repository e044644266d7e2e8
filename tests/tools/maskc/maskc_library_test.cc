// Checks over the whole library and the writing of "ueber.frm".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library_checks.h"
#include "library_file.h"
#include "masks/mask_library_file.h"
#include "platform/isam/indexed_file.h"

namespace blz::maskc {
namespace {

namespace fs = std::filesystem;

// A mask that only has a name and a stored form of `bytes` bytes.
CompiledMask fake(const std::string& name, std::size_t bytes) {
  CompiledMask m;
  m.file = name + ".mask";
  m.line = 1;
  m.form.name = name;
  m.stored = std::string(bytes, 'x');
  return m;
}

std::vector<CompiledMask> complete_library(std::size_t list_bytes = 1500) {
  return {fake("blz-wahl1", list_bytes), fake("blz-show1", 500),
          fake("blz-such1", 300),        fake("blz-frage", 200),
          fake("satz-da!", 150),         fake("satz-loesch?", 140),
          fake("auftrag-bez", 160),      fake("call-hilfe1", 800)};
}

std::string joined(const Diagnostics& d) {
  std::string s;
  for (const auto& e : d) s += e.str() + "\n";
  return s;
}

TEST(LibraryChecks, ACompleteLibraryPasses) {
  Diagnostics errors;
  EXPECT_TRUE(check_library(complete_library(), errors)) << joined(errors);
}

TEST(LibraryChecks, StacksTakeTheLargestChoice) {
  auto stacks = pool_stacks(complete_library());
  ASSERT_EQ(stacks.size(), 5u);
  EXPECT_EQ(stacks[0].masks, (std::vector<std::string>{"blz-wahl1", "blz-show1",
                                                       "auftrag-bez"}));
  EXPECT_EQ(stacks[0].bytes, 1500u + 500 + 160);
  // The worst case: help over the list and the forms left in zones 02, 03.
  EXPECT_EQ(stacks[4].masks,
            (std::vector<std::string>{"blz-wahl1", "blz-show1", "auftrag-bez",
                                      "call-hilfe1"}));
  EXPECT_EQ(stacks[4].bytes, 1500u + 500 + 160 + 800);
}

TEST(LibraryChecks, ReportsMissingMasksAndVariants) {
  auto masks = complete_library();
  masks.push_back(fake("blz-wahl2", 100));  // variant 2 without its forms
  masks.erase(masks.begin() + 7);           // no call-hilfe1
  Diagnostics errors;
  EXPECT_FALSE(check_library(masks, errors));
  std::string all = joined(errors);
  EXPECT_NE(all.find("maskc: variant 2 has no mask 'blz-show2'"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("variant 2 has no mask 'blz-such2'"), std::string::npos);
  EXPECT_NE(all.find("the library has no mask 'call-hilfe1'"),
            std::string::npos);
}

TEST(LibraryChecks, ReportsADuplicateName) {
  auto masks = complete_library();
  masks.push_back(fake("satz-da!", 10));
  masks.back().file = "other.mask";
  Diagnostics errors;
  EXPECT_FALSE(check_library(masks, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].str(),
            "other.mask:1: mask 'satz-da!' is also defined in satz-da!.mask");
}

TEST(LibraryChecks, ZonePoolLimitIsInclusive) {
  // Worst stack: list + 500 + 160 + 800 = list + 1460.
  Diagnostics errors;
  EXPECT_TRUE(check_library(complete_library(5120 - 1460), errors))
      << joined(errors);
  EXPECT_FALSE(check_library(complete_library(5120 - 1460 + 1), errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("list + released zones 02 and 03 + help"),
            std::string::npos);
  EXPECT_NE(errors[0].message.find("5121 bytes"), std::string::npos)
      << errors[0].str();
}

class LibraryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("maskc_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "ueber.frm").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(LibraryFile, EveryMaskIsReadableByItsName) {
  auto masks = complete_library();
  masks[0].stored = "\x10\x50" + std::string(200, ' ') + "tail";
  std::string error;
  ASSERT_TRUE(write_mask_library(path_, masks, error)) << error;
  EXPECT_EQ(files(), (std::vector<std::string>{"ueber.frm"}));

  isam::IndexedFile file(path_, masks::mask_library_description());
  ASSERT_EQ(file.open(isam::OpenMode::kInput).str(), "00");
  for (const auto& m : masks) {
    std::string record(masks::kMaskLibraryMaxRecord, ' ');
    record.replace(0, 12, Text<12>(m.form.name).str());
    std::size_t length = 0;
    ASSERT_EQ(file.read(isam::KeyRef::kPrime, record.data(), &length).str(),
              "00")
        << m.form.name;
    EXPECT_EQ(record.substr(0, length), m.record());
  }
  file.close();
}

TEST_F(LibraryFile, AFailedWriteLeavesTheOldLibrary) {
  std::string error;
  ASSERT_TRUE(write_mask_library(path_, complete_library(), error)) << error;
  auto before = fs::file_size(path_);
  auto masks = complete_library();
  masks.push_back(fake("satz-da!", 10));  // duplicate key: the write fails
  EXPECT_FALSE(write_mask_library(path_, masks, error));
  EXPECT_NE(error.find("cannot write mask 'satz-da!' (status 22)"),
            std::string::npos)
      << error;
  EXPECT_EQ(fs::file_size(path_), before);
  EXPECT_EQ(files(), (std::vector<std::string>{"ueber.frm"}));
}

}  // namespace
}  // namespace blz::maskc
