// Exporting the bank directory as CSV.
//
// UTF-8, fields separated by semicolons, one header line, the records in
// the order of the search key (the order of the list). Trailing spaces of
// the fixed-width fields are dropped; a field holding a semicolon, a quote,
// a line break or leading spaces is quoted, quotes doubled.
#ifndef BLZ_TRANSFER_EXPORT_CSV_H_
#define BLZ_TRANSFER_EXPORT_CSV_H_

#include <ostream>
#include <string>
#include <string_view>

#include "directory/bankfile/bank_record.h"

namespace blz::transfer {

// The header line, without its line end.
extern const char kExportHeader[];

// One CSV field (from code page 437), quoted where needed.
std::string csv_field(std::string_view cp437);

// One record as a CSV line, without its line end.
std::string csv_line(const directory::BankRecord& record);

// Writes "blz.idd" of `folder` ("" = the current folder) to `out`. Returns 0,
// or 1 with a German message on `err` when the file is missing or cannot be
// read. The bank file is closed afterwards; its path is put back.
int run_export(const std::string& folder, std::ostream& out, std::ostream& err);
// The same with messages on standard error.
int run_export(const std::string& folder, std::ostream& out);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_EXPORT_CSV_H_
