// The Bundesbank's facts of a sort code as the import keeps them, read back
// through BankFactsReader, on both engines: found, unknown, and not known
// yet for a directory of the older layout, and read from a directory the
// user may only read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "import_folder.h"
#include "layout1.h"
#include "pg_test_database.h"
#include "transfer/bank_facts.h"
#include "transfer/copy_directory.h"

namespace blz::transfer {
namespace {

using testing::office;
using testing::Office;

Office with_facts(Office o, const char* blz, const char* method,
                  char deletion = '0', const char* successor = "00000000",
                  const char* iban_rule = "") {
  o.blz = blz;
  o.method = method;
  o.deletion = deletion;
  o.successor = successor;
  o.iban_rule = iban_rule;
  return o;
}

// The folder (false) or a database (true).
class BankFactsTest : public testing::ImportFolder,
                      public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ImportFolder::SetUp();
    if (!GetParam()) return;
    if (!blz::testing::server_configured()) {
      GTEST_SKIP() << "no PostgreSQL test server";
    }
    database_.emplace();
    ASSERT_TRUE(database_->ok()) << database_->error();
    ::setenv("BLZ_DATABASE", database_->conninfo().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("BLZ_DATABASE");
    ImportFolder::TearDown();
  }

  std::vector<Office> edition() {
    return {
        with_facts(office(1, "K\xf6ln", "50447", "Bank K\xf6ln"), "37040044",
                   "13", '0', "00000000", "000503"),
        with_facts(office(2, "Bonn", "53111", "Bank Bonn"), "37040044", "13",
                   '0', "00000000", "000503"),
        with_facts(office(3, "Essen", "45127", "Bank Essen"), "36040039", "A2",
                   '1', "37040044", "000000"),
        with_facts(office(4, "Hamm", "59063", "Weg", 'D'), "41040018", "09"),
    };
  }

  std::optional<blz::testing::TestDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Stores, BankFactsTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "PostgreSQL"
                                                         : "File");
                         });

TEST_P(BankFactsTest, TheFactsOfEachSortCodeAreFoundByIt) {
  ASSERT_EQ(import(write_edition(edition())), kImportDone) << err_.str();
  BankFactsReader reader(folder_);
  BankFacts facts;
  ASSERT_EQ(reader.look_up("37040044", facts), FactsAnswer::kFound)
      << reader.error();
  EXPECT_EQ(facts.method, Text<2>("13"));
  EXPECT_FALSE(facts.deleted());
  EXPECT_FALSE(facts.has_successor());
  EXPECT_EQ(facts.iban_rule, Text<6>("000503"));
  ASSERT_EQ(reader.look_up("36040039", facts), FactsAnswer::kFound);
  EXPECT_EQ(facts.method, Text<2>("A2"));
  EXPECT_TRUE(facts.deleted());
  EXPECT_TRUE(facts.has_successor());
  EXPECT_EQ(facts.successor, Text<8>("37040044"));
  // Marked "D": not in the directory, no sort code of the edition's.
  EXPECT_EQ(reader.look_up("41040018", facts), FactsAnswer::kUnknown);
  EXPECT_EQ(reader.look_up("12345678", facts), FactsAnswer::kUnknown);
  EXPECT_EQ(reader.look_up("3704004", facts), FactsAnswer::kUnknown);
  EXPECT_EQ(reader.look_up("3704004X", facts), FactsAnswer::kUnknown);
}

// An update brings each code's new facts; the next edition in lines of
// 168 characters has no IBAN rules.
TEST_P(BankFactsTest, TheFactsAreKeptThroughUpdates) {
  ASSERT_EQ(import(write_edition(edition())), kImportDone) << err_.str();
  std::vector<Office> next = edition();
  next[0].method = "17";
  next[1].method = "17";
  next[0].iban_rule = next[1].iban_rule = next[2].iban_rule = "";
  ASSERT_EQ(import(write_edition(next, "next.txt")), kImportDone)
      << err_.str();
  BankFactsReader reader(folder_);
  BankFacts facts;
  ASSERT_EQ(reader.look_up("37040044", facts), FactsAnswer::kFound)
      << reader.error();
  EXPECT_EQ(facts.method, Text<2>("17"));
  EXPECT_EQ(facts.iban_rule, Text<6>(""));
  ASSERT_EQ(reader.look_up("36040039", facts), FactsAnswer::kFound);
  EXPECT_EQ(facts.method, Text<2>("A2"));
}

// A directory of the older layout does not know the facts until its next
// import, which moves its register in and fills them.
TEST_P(BankFactsTest, ADirectoryOfTheOlderLayoutDoesNotKnowThemYet) {
  ASSERT_EQ(import(write_edition(edition())), kImportDone) << err_.str();
  directory::reset_bank_file();
  if (GetParam()) {
    testing::make_layout1(*database_);
  } else {
    testing::make_layout1(folder_);
  }
  BankFacts facts;
  {
    BankFactsReader reader(folder_);
    EXPECT_EQ(reader.look_up("37040044", facts), FactsAnswer::kNotKnownYet)
        << reader.error();
    EXPECT_EQ(reader.look_up("12345678", facts), FactsAnswer::kNotKnownYet);
  }
  ASSERT_EQ(import(write_edition(edition())), kImportDone) << err_.str();
  EXPECT_NE(out_.str().find("Register aus "), std::string::npos) << out_.str();
  BankFactsReader reader(folder_);
  ASSERT_EQ(reader.look_up("37040044", facts), FactsAnswer::kFound);
  EXPECT_EQ(facts.method, Text<2>("13"));
  EXPECT_EQ(reader.look_up("12345678", facts), FactsAnswer::kUnknown);
}

TEST_P(BankFactsTest, ADirectoryNeverImportedDoesNotKnowThem) {
  BankFactsReader reader(folder_);
  BankFacts facts;
  EXPECT_EQ(reader.look_up("37040044", facts), FactsAnswer::kNotKnownYet)
      << reader.error();
  if (!GetParam()) {
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/blz.idd"));
  }
}

// Read from a directory the user may only read: a read-only folder, a
// database user who may only SELECT.
TEST_P(BankFactsTest, AReadOnlyDirectoryIsRead) {
  ASSERT_EQ(import(write_edition(edition())), kImportDone) << err_.str();
  directory::reset_bank_file();
  std::optional<std::string> pass;
  if (GetParam()) {
    ASSERT_EQ(database_->exec(
                  "GRANT SELECT ON ALL TABLES IN SCHEMA public TO blz_pw"),
              "");
    pass = folder_ + "/pgpass";
    std::ofstream(*pass) << "*:*:*:blz_pw:geheim\n";
    ::chmod(pass->c_str(), 0600);
    const std::string conninfo =
        database_->cluster().conninfo(database_->name(), true, "blz_pw") +
        " passfile=" + *pass;
    ::setenv("BLZ_DATABASE", conninfo.c_str(), 1);
  } else {
    for (const char* f : {"/blz.idd", "/blz.idd.lck"}) {
      ::chmod((folder_ + f).c_str(), 0444);
    }
    ::chmod(folder_.c_str(), 0555);
  }
  {
    BankFactsReader reader(folder_);
    BankFacts facts;
    ASSERT_EQ(reader.look_up("36040039", facts), FactsAnswer::kFound)
        << reader.error();
    EXPECT_EQ(facts.method, Text<2>("A2"));
  }
  ::chmod(folder_.c_str(), 0755);
}

// `blzwahl copy` carries the register with its facts into the database, in
// one change group with the banks; from a folder of layout 1 the entries
// come without them, not known until the next import.
TEST_P(BankFactsTest, ACopyCarriesTheFacts) {
  if (!GetParam()) GTEST_SKIP() << "a copy goes into a database";
  const std::string conninfo = database_->conninfo();
  for (bool layout1 : {false, true}) {
    SCOPED_TRACE(layout1);
    ::unsetenv("BLZ_DATABASE");
    std::filesystem::remove_all(folder_ + "/files");
    std::filesystem::create_directory(folder_ + "/files");
    out_.str("");
    err_.str("");
    ASSERT_EQ(run_import(folder_ + "/files", write_edition(edition()), out_,
                         err_, options_),
              kImportDone)
        << err_.str();
    directory::reset_bank_file();
    if (layout1) testing::make_layout1(folder_ + "/files");
    ASSERT_EQ(database_->exec("DROP TABLE IF EXISTS blz_isam_files CASCADE; "
                              "DO $$ DECLARE r record; BEGIN FOR r IN SELECT "
                              "tablename FROM pg_tables WHERE tablename LIKE "
                              "'blz_isam_records_%' LOOP EXECUTE 'DROP TABLE ' "
                              "|| r.tablename; END LOOP; END $$"),
              "");
    ::setenv("BLZ_DATABASE", conninfo.c_str(), 1);
    std::ostringstream out, err;
    ASSERT_EQ(copy_directory(folder_ + "/files", out, err), 0) << err.str();
    EXPECT_NE(out.str().find("3 Eintr\xc3\xa4ge des Import-Registers"),
              std::string::npos)
        << out.str();
    BankFactsReader reader(folder_);
    BankFacts facts;
    if (layout1) {
      EXPECT_EQ(reader.look_up("36040039", facts), FactsAnswer::kNotKnownYet)
          << reader.error();
    } else {
      ASSERT_EQ(reader.look_up("36040039", facts), FactsAnswer::kFound)
          << reader.error();
      EXPECT_EQ(facts.method, Text<2>("A2"));
      EXPECT_EQ(facts.successor, Text<8>("37040044"));
    }
  }
}

}  // namespace
}  // namespace blz::transfer
