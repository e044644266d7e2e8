// The import register as a part of the bank file, on both engines: its
// entries committed with the bank file's change groups or not at all, kept
// across loads, found in any order, one import at a time; and layout 1's
// register "blz.bbk", read and moved in once, all or nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "directory/bankfile/bank_file.h"
#include "layout1.h"
#include "pg_test_database.h"
#include "transfer/directory_layout.h"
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
  e.facts_known = true;
  e.facts.sort_code = "37040044";
  e.facts.method = "09";
  e.facts.successor = "00000000";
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

// Each store: the file "blz.idd" in a folder (false) and a database (true).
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
    store_ = isam::Store(database_->conninfo());
    ::setenv("BLZ_DATABASE", store_.setting().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("BLZ_DATABASE");
    fs::remove_all(folder_);
  }

  // The bank file, open for changing, of layout 2.
  std::unique_ptr<isam::IndexedFile> bank() {
    auto b = std::make_unique<isam::IndexedFile>(
        folder_ + "/blz.idd", directory::bank_file_description(), store_);
    EXPECT_EQ(b->open_or_create().str(), "00");
    LayoutUpgrade upgrade;
    std::string error;
    EXPECT_TRUE(upgrade_layout(*b, folder_, upgrade, error)) << error;
    return b;
  }
  // Puts and drops entries in one group of `b`.
  void apply(isam::IndexedFile& b, const std::vector<Text<6>>& drops,
             const std::vector<RegisterEntry>& puts, bool commit = true) {
    auto r = open_register(b);
    std::string error;
    ASSERT_TRUE(r->load(error)) << error;
    ASSERT_EQ(b.begin_change_group().str(), "00");
    ASSERT_TRUE(r->apply(drops, puts)) << r->error();
    if (commit) {
      ASSERT_EQ(b.end_change_group().str(), "00");
    } else {
      b.close();
    }
  }
  std::unique_ptr<ImportRegister> loaded(isam::IndexedFile& b) {
    auto r = open_register(b);
    std::string error;
    EXPECT_TRUE(r->load(error)) << error;
    return r;
  }

  std::string folder_;
  isam::Store store_;
  std::optional<blz::testing::TestDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Stores, RegisterTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "PostgreSQL"
                                                         : "File");
                         });

TEST_P(RegisterTest, EntriesAreCommittedWithTheBankFilesGroupOrNotAtAll) {
  auto b = bank();
  directory::BankRecord record;
  record.record_number = "00000001";
  record.set_search_key("37040044KOELN");
  {
    auto r = open_register(*b);
    std::string error;
    ASSERT_TRUE(r->load(error)) << error;
    ASSERT_EQ(b->begin_change_group().str(), "00");
    ASSERT_EQ(b->write(record.bytes(), directory::kBankRecordLength).str(),
              "00");
    ASSERT_TRUE(r->apply({}, {entry(1, "00000001")})) << r->error();
  }
  b->close();  // rolled back: neither the record nor its entry
  b = bank();
  EXPECT_TRUE(entries_of(*loaded(*b)).empty());
  std::string area = std::string(record.view());
  EXPECT_EQ(b->read(isam::KeyRef::kPrime, area.data()).str(), "23");

  {
    auto r = loaded(*b);
    ASSERT_EQ(b->begin_change_group().str(), "00");
    ASSERT_EQ(b->write(record.bytes(), directory::kBankRecordLength).str(),
              "00");
    ASSERT_TRUE(r->apply({}, {entry(1, "00000001")})) << r->error();
    ASSERT_EQ(b->end_change_group().str(), "00");
  }
  b.reset();
  b = bank();
  auto r = loaded(*b);
  RegisterEntry found;
  ASSERT_EQ(r->find(1, found), ImportRegister::Lookup::kFound);
  EXPECT_TRUE(found.facts_known);
  EXPECT_EQ(found.facts.method, Text<2>("09"));
  EXPECT_EQ(b->read(isam::KeyRef::kPrime, area.data()).str(), "00");
}

TEST_P(RegisterTest, KeepsTheLastEntryOfEachRecordAcrossLoads) {
  {
    auto b = bank();
    apply(*b, {},
          {entry(1, "00000001"), entry(2, "00000002"), entry(3, "00000003")});
    apply(*b, {record_id_text(2)},
          {entry(3, "00000009"),
           entry(4, "00000004", RegisterState::kDeletedByHand)});
  }
  auto b = bank();
  auto r = loaded(*b);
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
  auto first_bank = bank();
  auto second_bank = bank();
  ImportLock first, second;
  std::string error;
  ASSERT_TRUE(first.take(folder_, first_bank.get(), error)) << error;
  EXPECT_FALSE(second.take(folder_, second_bank.get(), error));
  EXPECT_TRUE(second.held_by_other());
  EXPECT_NE(error.find("schon ein Import"), std::string::npos) << error;
  first.release();
  EXPECT_TRUE(second.take(folder_, second_bank.get(), error)) << error;
}

// The import asks mostly in rising order, but not only.
TEST_P(RegisterTest, FindsEntriesInAnyOrder) {
  std::vector<std::uint32_t> ids;
  {
    auto b = bank();
    std::vector<RegisterEntry> puts;
    for (std::uint32_t id = 3; id < 30000; id += 3) {
      ids.push_back(id);
      char number[12];
      std::snprintf(number, sizeof number, "%08u", id);
      puts.push_back(entry(id, number));
    }
    apply(*b, {}, puts);
  }
  auto b = bank();
  auto r = loaded(*b);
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

// The key index is an element of layout 2 like the register: a directory
// of layout 2 without it (made by a program that made none) is not of
// layout 2 until the upgrade makes it, alone, once. A database keeps none:
// its directory lacks nothing.
TEST_P(RegisterTest, AMissingKeyIndexIsMadeByTheUpgrade) {
  {
    isam::IndexedFile b(folder_ + "/blz.idd",
                        directory::bank_file_description(), store_);
    ASSERT_EQ(b.open_or_create().str(), "00");
    isam::IndexedFile part(b, kRegisterPart, register_description());
    ASSERT_EQ(part.open_or_create().str(), "00");
  }
  isam::IndexedFile b(folder_ + "/blz.idd", directory::bank_file_description(),
                      store_);
  ASSERT_EQ(b.open(isam::OpenMode::kInputOutput).str(), "00");
  EXPECT_EQ(has_layout2(b), GetParam());
  EXPECT_EQ(b.has_key_index(), GetParam());
  LayoutUpgrade upgrade;
  std::string error;
  ASSERT_TRUE(upgrade_layout(b, folder_, upgrade, error)) << error;
  EXPECT_EQ(upgrade.made, !GetParam());
  EXPECT_EQ(upgrade.entries_moved, 0u);
  EXPECT_TRUE(b.has_key_index());
  EXPECT_TRUE(has_layout2(b));
  ASSERT_TRUE(upgrade_layout(b, folder_, upgrade, error)) << error;
  EXPECT_FALSE(upgrade.made);
}

// Layout 1's register is moved in once: its entries (without the facts,
// which the next import brings), then it is no longer read.
TEST_P(RegisterTest, ARegisterOfLayout1IsMovedInOnce) {
  {
    auto b = bank();
    apply(*b, {}, {entry(1, "00000001"), entry(2, "00000002")});
  }
  if (GetParam()) {
    testing::make_layout1(*database_);
  } else {
    testing::make_layout1(folder_);
  }
  isam::IndexedFile b(folder_ + "/blz.idd", directory::bank_file_description(),
                      store_);
  ASSERT_EQ(b.open_or_create().str(), "00");
  EXPECT_FALSE(has_layout2(b));
  LayoutUpgrade upgrade;
  std::string error;
  ASSERT_TRUE(upgrade_layout(b, folder_, upgrade, error)) << error;
  EXPECT_TRUE(upgrade.made);
  EXPECT_EQ(upgrade.entries_moved, 2u);
  EXPECT_NE(upgrade.moved_from, "");
  EXPECT_TRUE(has_layout2(b));
  if (!GetParam()) {
    EXPECT_FALSE(fs::exists(folder_ + "/blz.bbk"));
  }
  auto r = loaded(b);
  EXPECT_EQ(entries_of(*r), (std::map<std::uint32_t, std::string>{
                                {1, "I00000001"}, {2, "I00000002"}}));
  RegisterEntry found;
  ASSERT_EQ(r->find(2, found), ImportRegister::Lookup::kFound);
  EXPECT_FALSE(found.facts_known);
  r.reset();
  // Once is enough: nothing more to do.
  ASSERT_TRUE(upgrade_layout(b, folder_, upgrade, error)) << error;
  EXPECT_FALSE(upgrade.made);
}

class Layout1FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/blz-register-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/blz.bbk";
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const std::vector<RegisterEntry>& entries,
             const std::string& tail = "") {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << "BLZBBK1\n";
    for (const RegisterEntry& e : entries) {
      out << testing::layout1_bytes(e) << '\n';
    }
    out << tail;
  }
  std::map<std::uint32_t, std::string> read(bool* ok, std::string* error) {
    std::map<std::uint32_t, std::string> all;
    bool found = false;
    *ok = for_each_layout1_entry(
        folder_, {},
        [&](const RegisterEntry& e) {
          all[record_id_number(e.record_id)] =
              std::string(1, static_cast<char>(e.state)) +
              e.record.record_number.str();
        },
        &found, *error);
    return all;
  }

  std::string folder_;
  std::string path_;
};

TEST_F(Layout1FileTest, TheLastEntryCountsAndATornOneIsNone) {
  write({entry(1, "00000001"), entry(2, "00000002"), entry(1, "00000007"),
         entry(2, "00000002", RegisterState::kRemoved)},
        std::string(50, 'I'));
  bool ok = false;
  std::string error;
  EXPECT_EQ(read(&ok, &error),
            (std::map<std::uint32_t, std::string>{{1, "I00000007"}}));
  EXPECT_TRUE(ok) << error;
}

TEST_F(Layout1FileTest, AFileOfAnotherKindIsRefused) {
  std::ofstream(path_) << "BLZBBK2\nsomething else";
  bool ok = true;
  std::string error;
  read(&ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("ist kein Import-Verzeichnis"), std::string::npos)
      << error;
}

// A register that cannot be read whole is not moved in at all.
TEST_F(Layout1FileTest, AMoveInThatFailsLeavesTheDirectoryAsItWas) {
  std::vector<RegisterEntry> entries;
  for (std::uint32_t id = 1; id <= 2500; ++id) {
    char number[12];
    std::snprintf(number, sizeof number, "%08u", id);
    entries.push_back(entry(id, number));
  }
  write(entries, "Z" + std::string(162, 'x'));  // not an entry
  const std::uintmax_t size = fs::file_size(path_);
  isam::IndexedFile b(folder_ + "/blz.idd", directory::bank_file_description());
  ASSERT_EQ(b.open_or_create().str(), "00");
  LayoutUpgrade upgrade;
  std::string error;
  EXPECT_FALSE(upgrade_layout(b, folder_, upgrade, error));
  EXPECT_NE(error.find("kein Import-Verzeichnis"), std::string::npos) << error;
  ASSERT_EQ(b.open(isam::OpenMode::kInput).str(), "00");
  EXPECT_FALSE(has_layout2(b));
  EXPECT_EQ(fs::file_size(path_), size);
}

}  // namespace
}  // namespace blz::transfer
