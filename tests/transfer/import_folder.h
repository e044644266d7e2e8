// A fresh directory folder for the import tests: editions written into it,
// imports run on it, the directory read back as exported.
#ifndef BLZ_TESTS_TRANSFER_IMPORT_FOLDER_H_
#define BLZ_TESTS_TRANSFER_IMPORT_FOLDER_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "edition_lines.h"
#include "transfer/export_csv.h"
#include "transfer/import_run.h"

namespace blz::transfer::testing {

// Gives each import test a folder of its own and the steps to work on it. Office values go through
// write_edition into an edition file, import runs run_import on it and keeps the two output
// streams for the test, and lines reads the result back through the exporter. The options stay as
// a test sets them from one import to the next.
inline Office office(int id, const char* place, const char* postcode,
                     const char* short_name, char change = 'U') {
  Office o;
  o.record_id = id;
  o.place = place;
  o.postcode = postcode;
  o.short_name = short_name;
  o.change = change;
  return o;
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class ImportFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/blz-import-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    options_.lock_wait_ms = 100;
  }
  void TearDown() override {
    // The bank file functions keep state outside the fixture, so they are reset before the files
    // go away and the next test starts afresh.
    directory::reset_bank_file();
    std::filesystem::remove_all(folder_);
  }

  std::string write_edition(const std::vector<Office>& offices,
                            const char* name = "edition.txt") {
    const std::string path = folder_ + "/" + name;
    std::ofstream f(path, std::ios::binary);
    // The stream closes when the method returns, so the edition is fully written before a caller
    // passes the path to import.
    for (const Office& o : offices) f << edition_line(o) << "\r\n";
    return path;
  }

  int import(const std::string& file) {
    // Both streams are emptied first, so a test sees the messages of its latest import alone.
    out_.str("");
    err_.str("");
    return run_import(folder_, file, out_, err_, options_);
  }

  // The directory as exported, one line per record, without the header.
  std::vector<std::string> lines() {
    std::ostringstream csv;
    std::ostringstream err;
    EXPECT_EQ(run_export(folder_, csv, err), 0) << err.str();
    std::vector<std::string> result;
    std::istringstream in(csv.str());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, kExportHeader);
    while (std::getline(in, line)) result.push_back(line);
    return result;
  }

  std::string folder_;
  ImportOptions options_;
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace blz::transfer::testing

#endif  // BLZ_TESTS_TRANSFER_IMPORT_FOLDER_H_
