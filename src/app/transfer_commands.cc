#include "app/transfer_commands.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/shipped_edition.h"
#include "app/start_checks.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_file_messages.h"
#include "directory/bankfile/directory_store.h"
#include "shared/cp437.h"
#include "transfer/copy_directory.h"
#include "transfer/export_csv.h"
#include "transfer/import_run.h"

namespace blz::app {
namespace {

// True when "blz.idd" is there but this user may only read it: an import
// is refused before the edition is read. Whatever else the open finds is
// left to the import to report; a missing file is not made here.
bool directory_read_only() {
  struct stat st;
  if (directory::directory_store().keeps_files_beside_path() &&
      ::stat(directory::bank_file_path().c_str(), &st) != 0) {
    return false;
  }
  directory::ScopedBankFileMessages quiet(
      directory::silent_bank_file_messages());
  directory::open_bank_file();
  // (A full disk is the import's to tell, as it tells every failure.)
  const bool read_only = directory::bank_file_read_only() &&
                         !directory::bank_file_without_room();
  directory::close_bank_file_quietly();
  return read_only;
}

// The shipped edition's path; "" after saying on standard error where it
// was looked for.
std::string shipped_edition_or_say() {
  std::string path = shipped_edition_path();
  if (!path.empty()) return path;
  std::string places;
  for (const std::string& p : shipped_edition_places())
    places += (places.empty() ? "" : ", ") + shown_in_message(p);
  std::cerr << "blzwahl import: Die mitgelieferte Ausgabe der Bundesbank "
               "fehlt (gesucht: "
            << places << ").\n";
  return "";
}

// The shipped edition at `path` imported, its summary headed by its date.
int import_shipped(const std::string& path, std::ostream& out) {
  std::ostringstream summary;
  const int status = transfer::run_import("", path, summary, std::cerr);
  if (!summary.str().empty()) {
    out << "Mitgelieferte Ausgabe der Bundesbank vom " << kShippedEditionDate
        << '\n'
        << summary.str();
  }
  return status == transfer::kImportDone ? kExitChosen : kExitTransferFailure;
}

}  // namespace

int run_import_command(const std::string& file) {
  // Without a file, a missing shipped edition is said before the directory
  // is looked at (and created).
  const std::string edition = file.empty() ? shipped_edition_or_say() : file;
  if (edition.empty()) return kExitTransferFailure;
  if (directory_read_only()) {
    std::cerr << "blzwahl import: " << directory::bank_file_shown_path() << ": "
              << cp437_to_utf8(directory::bank_file_read_only_text()) << '\n';
    return kExitTransferFailure;
  }
  if (file.empty()) return import_shipped(edition, std::cout);
  int status = transfer::run_import("", file, std::cout, std::cerr);
  return status == transfer::kImportDone ? kExitChosen : kExitTransferFailure;
}

int import_shipped_edition(std::ostream& out) {
  const std::string edition = shipped_edition_or_say();
  if (edition.empty()) return kExitTransferFailure;
  return import_shipped(edition, out);
}

int run_copy_command(const std::string& folder) {
  const int status = transfer::copy_directory(folder, std::cout, std::cerr);
  return status == 0 ? kExitChosen : kExitTransferFailure;
}

int run_export_command(bool raw) {
  int status = transfer::run_export(
      "", std::cout,
      raw ? transfer::CsvCells::kRaw : transfer::CsvCells::kForSpreadsheets);
  std::cout.flush();
  return status == 0 ? kExitChosen : kExitTransferFailure;
}

}  // namespace blz::app
