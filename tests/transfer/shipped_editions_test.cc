// The Bundesbank's September and December 2022 editions (tests/data and the
// edition shipped in data/): a first import and the quarterly update,
// checked against the files' own counts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "directory/bankfile/bank_file.h"
#include "edition_lines.h"
#include "transfer/export_csv.h"
#include "transfer/import_run.h"

namespace blz::transfer {
namespace {

namespace fs = std::filesystem;

const std::string kSeptember = BLZ_SEPTEMBER_2022_EDITION;
const std::string kDecember = BLZ_DECEMBER_2022_EDITION;

std::size_t count_after(const std::string& summary, const std::string& label) {
  return std::size_t(testing::summary_count(summary, label));
}

std::size_t exported_records(const std::string& folder) {
  std::ostringstream csv, err;
  EXPECT_EQ(run_export(folder, csv, err), 0) << err.str();
  const std::string text = csv.str();
  return std::size_t(std::count(text.begin(), text.end(), '\n')) - 1;
}

TEST(ShippedEditions, SeptemberThenTheDecemberUpdate) {
  ASSERT_TRUE(fs::exists(kSeptember)) << kSeptember;
  ASSERT_TRUE(fs::exists(kDecember)) << kDecember;
  char pattern[] = "/tmp/blz-shipped-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ImportOptions options;

  std::ostringstream out, err;
  ASSERT_EQ(run_import(folder, kSeptember, out, err, options), kImportDone)
      << err.str();
  std::cout << out.str();
  // 14,996 lines, 98 of them marked deleted.
  EXPECT_EQ(count_after(out.str(), "Zeilen gelesen:"), 14996u);
  EXPECT_EQ(count_after(out.str(), "neu angelegt:"), 14898u);
  EXPECT_EQ(exported_records(folder), 14898u);

  out.str("");
  ASSERT_EQ(run_import(folder, kDecember, out, err, options), kImportDone)
      << err.str();
  std::cout << out.str();
  // 14,905 lines: 7 added, 60 deleted; the rest modified or unchanged.
  const std::string s = out.str();
  EXPECT_EQ(count_after(s, "Zeilen gelesen:"), 14905u);
  EXPECT_EQ(count_after(s, "neu angelegt:"), 7u);
  EXPECT_EQ(count_after(s, "gel\xc3\xb6scht:"), 60u);
  const std::size_t changed = count_after(s, "ge\xc3\xa4ndert:");
  const std::size_t unchanged = count_after(s, "unver\xc3\xa4ndert behalten:");
  EXPECT_EQ(changed + unchanged, 14838u);
  // Of the 159 "M" lines, 151 touch a field the directory holds (name,
  // place, postcode, short name, BIC) or the PAN its key texts use.
  EXPECT_EQ(changed, 151u);
  EXPECT_EQ(exported_records(folder), 14845u);
  directory::reset_bank_file();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace blz::transfer
