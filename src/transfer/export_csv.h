// Exporting the bank directory as CSV.
//
// UTF-8, fields separated by semicolons, one header line, the records in
// the order of the search key (the order of the list). Trailing spaces of
// the fixed-width fields are dropped; a field holding a semicolon, a quote,
// a line break or leading spaces is quoted, quotes doubled.
//
// A text beginning with "=", "+", "-", "@", a tab or a carriage return is
// what a spreadsheet runs as a formula when it opens the file: such a field
// gets an apostrophe in front, which spreadsheets take as "text follows"
// and do not show. Raw output (for programs) writes every text as it is.
#ifndef BLZ_TRANSFER_EXPORT_CSV_H_
#define BLZ_TRANSFER_EXPORT_CSV_H_

#include <ostream>
#include <string>
#include <string_view>

#include "directory/bankfile/bank_record.h"

namespace blz::transfer {

// The header line, without its line end.
extern const char kExportHeader[];

enum class CsvCells {
  kForSpreadsheets,  // a text a spreadsheet would run gets an apostrophe
  kRaw,              // every text as it is
};

// One CSV field (from code page 437), quoted where needed.
std::string csv_field(std::string_view cp437,
                      CsvCells cells = CsvCells::kForSpreadsheets);

// One record as a CSV line, without its line end.
std::string csv_line(const directory::BankRecord& record,
                     CsvCells cells = CsvCells::kForSpreadsheets);

// Writes "blz.idd" of `folder` ("" = the current folder) to `out`. Returns 0,
// or 1 with a German message on `err` when the file is missing or cannot be
// read. The bank file is closed afterwards; its path is put back.
int run_export(const std::string& folder, std::ostream& out, std::ostream& err,
               CsvCells cells = CsvCells::kForSpreadsheets);
// The same with messages on standard error.
int run_export(const std::string& folder, std::ostream& out,
               CsvCells cells = CsvCells::kForSpreadsheets);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_EXPORT_CSV_H_
