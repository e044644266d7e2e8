#include "app/transfer_commands.h"

#include <iostream>

#include "app/command_line.h"
#include "transfer/export_csv.h"
#include "transfer/import_run.h"

namespace blz::app {

int run_import_command(const std::string& file) {
  int status = transfer::run_import("", file, std::cout, std::cerr);
  return status == transfer::kImportDone ? kExitChosen : kExitTransferFailure;
}

int run_export_command() {
  int status = transfer::run_export("", std::cout);
  std::cout.flush();
  return status == 0 ? kExitChosen : kExitTransferFailure;
}

}  // namespace blz::app
