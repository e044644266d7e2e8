// Damaged directories: the import checks the file before it writes and
// never writes into a damaged one, which is told as damaged ("9B") with
// what to do; a file cut short is damaged, not an input/output error; and
// a "blz.idd" of no bytes or of one is refused alike by the import and the
// export, naming it, and left as it is.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "import_folder.h"

namespace blz::transfer {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::office;
using testing::Office;

class DamagedTest : public testing::ImportFolder {
 protected:
  // A directory of some pages, then the edition that would update it.
  std::string imported() {
    std::vector<Office> offices;
    for (int n = 1; n <= 1500; ++n) {
      Office o = office(n, n % 5 == 0 ? "K\xf6ln" : "Bonn", "50447", "Bank");
      o.blz = std::to_string(10000000 + n / 3);
      offices.push_back(o);
    }
    EXPECT_EQ(import(write_edition(offices)), kImportDone) << err_.str();
    directory::reset_bank_file();
    offices[7].short_name = "Neu";
    offices[7].change = 'M';
    return write_edition(offices, "next.txt");
  }
  // What the export says of the directory (its first line on failure).
  std::string exported(int* rc) {
    std::ostringstream csv, err;
    *rc = run_export(folder_, csv, err);
    directory::reset_bank_file();
    return *rc == 0 ? csv.str() : err.str();
  }
  std::string bank() { return folder_ + "/blz.idd"; }
};

TEST_F(DamagedTest, NothingIsWrittenIntoADamagedFile) {
  const std::string next = imported();
  // The head of a page in the middle of the file overwritten.
  const std::uintmax_t size = fs::file_size(bank());
  {
    std::fstream f(bank(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
    f << std::string(12, '\xa5');
  }
  const std::string before = file_bytes(bank());
  EXPECT_EQ(import(next), kImportRefused);
  EXPECT_NE(err_.str().find(bank() + ": Datei besch\xc3\xa4"
                                     "digt (Status 9B)"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("Sicherung"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("unver\xc3\xa4ndert"), std::string::npos);
  EXPECT_TRUE(file_bytes(bank()) == before);  // (too long to show)
}

// Whether SQLite's own full check finds the file damaged.
bool found_damaged(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  bool whole = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st,
                                  nullptr) == SQLITE_OK &&
               sqlite3_step(st) == SQLITE_ROW &&
               std::strcmp(reinterpret_cast<const char*>(
                               sqlite3_column_text(st, 0)),
                           "ok") == 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return !whole;
}

// Single bytes changed anywhere past the file's first page: every variant
// that is damaged is refused as damaged and left as it was, none is told
// as a record other users change.
TEST_F(DamagedTest, ByteFlipsAreFoundBeforeTheImportWrites) {
  const std::string next = imported();
  const std::string whole = file_bytes(bank());
  std::mt19937 random(27);
  int damaged = 0;
  for (int variant = 0; variant < 40; ++variant) {
    std::string bytes = whole;
    const std::size_t at =
        4096 + random() % (bytes.size() - 4096);
    bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
    for (const auto& f : fs::directory_iterator(folder_)) {
      if (f.path().filename().string().starts_with("blz.")) fs::remove(f);
    }
    std::ofstream(bank(), std::ios::binary) << bytes;
    if (!found_damaged(bank())) continue;
    ++damaged;
    SCOPED_TRACE(at);
    EXPECT_EQ(import(next), kImportRefused);
    EXPECT_NE(err_.str().find("(Status 9B)"), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find("anderen Benutzern"), std::string::npos)
        << err_.str();
    EXPECT_TRUE(file_bytes(bank()) == bytes);  // (too long to show)
    directory::reset_bank_file();
  }
  EXPECT_GT(damaged, 5);
}

TEST_F(DamagedTest, AFileCutShortIsDamaged) {
  const std::string next = imported();
  fs::resize_file(bank(), fs::file_size(bank()) / 2);
  int rc = 0;
  const std::string said = exported(&rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(said.find("besch\xc3\xa4"
                      "digt (Status 9B)"),
            std::string::npos)
      << said;
  EXPECT_EQ(import(next), kImportRefused);
  EXPECT_NE(err_.str().find("besch\xc3\xa4"
                            "digt (Status 9B)"),
            std::string::npos)
      << err_.str();
}

TEST_F(DamagedTest, AFileOfNoBytesOrOneIsRefusedByEveryone) {
  for (std::size_t bytes : {0, 1}) {
    SCOPED_TRACE(bytes);
    std::ofstream(bank(), std::ios::trunc) << std::string(bytes, '\0');
    int rc = 0;
    const std::string said = exported(&rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(said.find(bank() + ": Datei besch\xc3\xa4"
                                 "digt (Status 9B)"),
              std::string::npos)
        << said;
    EXPECT_EQ(import(write_edition({office(1, "Bonn", "53111", "Bank")})),
              kImportRefused);
    EXPECT_NE(err_.str().find(bank() + ": Datei besch\xc3\xa4"
                                       "digt (Status 9B)"),
              std::string::npos)
        << err_.str();
    directory::set_bank_file_path(bank());
    directory::open_bank_file();
    EXPECT_EQ(directory::bank_file_status(), Text<2>("9B"));
    directory::reset_bank_file();
    EXPECT_EQ(fs::file_size(bank()), bytes);
  }
}

}  // namespace
}  // namespace blz::transfer
