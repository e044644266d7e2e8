// The CSV cells of the export: quoting, and the apostrophe before a text a
// spreadsheet would run as a formula.
#include "transfer/export_csv.h"

#include <gtest/gtest.h>

namespace blz::transfer {
namespace {

TEST(ExportCsv, ATextASpreadsheetWouldRunGetsAnApostropheUnlessRaw) {
  const struct {
    std::string_view cp437;
    const char* for_spreadsheets;
    const char* raw;
  } cases[] = {
      {"Sparkasse K\x94ln   ", "Sparkasse Köln", "Sparkasse Köln"},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"",
       "\"=HYPERLINK(\"\"x\"\")\""},
      {"+49 30", "'+49 30", "+49 30"},
      {"-5+3", "'-5+3", "-5+3"},
      {"@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
      {"=1;2", "\"'=1;2\"", "\"=1;2\""},
      // Only the first character counts; a leading space is quoted.
      {"a=b", "a=b", "a=b"},
      {" =1", "\" =1\"", "\" =1\""},
      {"'=1", "'=1", "'=1"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cp437));
    EXPECT_EQ(csv_field(c.cp437), c.for_spreadsheets);
    EXPECT_EQ(csv_field(c.cp437, CsvCells::kRaw), c.raw);
  }
}

}  // namespace
}  // namespace blz::transfer
