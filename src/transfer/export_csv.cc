#include "transfer/export_csv.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_file_messages.h"
#include "directory/bankfile/directory_store.h"
#include "shared/cp437.h"
#include "shared/os_error_text.h"

namespace blz::transfer {
const char kExportHeader[] =
    "Satznummer;BLZ;Suchbegriff;Kurzbezeichnung;Bezeichnung;Zusatz;PLZ";

std::string csv_field(std::string_view cp437, CsvCells cells) {
  std::string text = cp437_to_utf8(trim_right(cp437));
  if (cells == CsvCells::kForSpreadsheets && !text.empty() &&
      std::string_view("=+-@\t\r").find(text.front()) !=
          std::string_view::npos) {
    text.insert(0, 1, '\'');
  }
  const bool quote = text.find_first_of(";\"\r\n") != std::string::npos ||
                     (!text.empty() && text.front() == ' ');
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_line(const directory::BankRecord& r, CsvCells cells) {
  std::string line;
  for (std::string_view field :
       {r.record_number.view(), r.sort_code.view(), r.key_text.view(),
        r.short_text.view(), r.long_text.view(), r.extra_text.view(),
        r.short_code.view()}) {
    if (!line.empty()) line += ';';
    line += csv_field(field, cells);
  }
  return line;
}

int run_export(const std::string& folder, std::ostream& out, std::ostream& err,
               CsvCells cells) {
  const std::string path = folder.empty()         ? "blz.idd"
                           : folder.back() == '/' ? folder + "blz.idd"
                                                  : folder + "/blz.idd";
  // The open would create a missing file: one that is not there is said so
  // first (a directory in a database is made there on first use). A link
  // in its place is left to the open, which names it.
  struct stat st;
  if (directory::directory_store().keeps_files_beside_path() &&
      ::lstat(path.c_str(), &st) != 0) {
    err << "blzwahl export: "
        << std::filesystem::absolute(path).lexically_normal().string() << ": "
        << os_error_text(errno) << "\n";
    return 1;
  }
  // A copy: set_bank_file_path changes what the reference would show.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string old_path = directory::bank_file_path();
  directory::ScopedBankFileMessages quiet(
      directory::silent_bank_file_messages());
  directory::close_bank_file_quietly();
  directory::set_bank_file_path(path);

  int rc = 0;
  directory::open_bank_file();
  if (directory::bank_file_failed()) {
    err << "blzwahl export: " << directory::bank_file_error_text() << "\n";
    rc = 1;
  } else {
    out << kExportHeader << "\n";
    directory::bank_record().set_search_key(
        std::string(directory::kSearchKeyLength, '\0'));
    directory::start_bank_file(isam::StartOp::kGreaterOrEqual);
    if (!directory::bank_file_failed()) {
      for (;;) {
        directory::read_next_bank_record();
        if (directory::bank_file_failed()) break;
        out << csv_line(directory::bank_record(), cells) << "\n";
      }
    }
    // "23": an empty file; "10": its end. Anything else is a read error.
    const Text<2>& s = directory::bank_file_status();
    if (s[0] != '1' && s[0] != '2') {
      err << "blzwahl export: " << directory::bank_file_error_text() << "\n";
      rc = 1;
    }
    out.flush();
    if (!out) {
      err << "blzwahl export: Die Ausgabe l\xc3\xa4sst sich nicht schreiben.\n";
      rc = 1;
    }
  }
  directory::close_bank_file_quietly();
  directory::set_bank_file_path(old_path);
  return rc;
}

int run_export(const std::string& folder, std::ostream& out, CsvCells cells) {
  return run_export(folder, out, std::cerr, cells);
}

}  // namespace blz::transfer
