#include "app/transfer_commands.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "app/command_line.h"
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
  if (!directory::directory_store().in_database() &&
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

}  // namespace

int run_import_command(const std::string& file) {
  if (directory_read_only()) {
    std::cerr << "blzwahl import: " << directory::bank_file_shown_path() << ": "
              << cp437_to_utf8(directory::bank_file_read_only_text()) << '\n';
    return kExitTransferFailure;
  }
  int status = transfer::run_import("", file, std::cout, std::cerr);
  return status == transfer::kImportDone ? kExitChosen : kExitTransferFailure;
}

int run_copy_command(const std::string& folder) {
  const int status = transfer::copy_directory(folder, std::cout, std::cerr);
  return status == 0 ? kExitChosen : kExitTransferFailure;
}

int run_export_command() {
  int status = transfer::run_export("", std::cout);
  std::cout.flush();
  return status == 0 ? kExitChosen : kExitTransferFailure;
}

}  // namespace blz::app
