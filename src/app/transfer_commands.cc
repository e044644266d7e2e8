// Import and export are not wired up yet: the commands report that plainly.
#include "app/transfer_commands.h"

#include <cstdio>

#include "app/command_line.h"

namespace blz::app {

int run_import_command(const std::string& file) {
  std::fprintf(stderr, "blzwahl: Import von %s ist noch nicht verfügbar.\n",
               file.c_str());
  return kExitTransferFailure;
}

int run_export_command() {
  std::fputs("blzwahl: Export ist noch nicht verfügbar.\n", stderr);
  return kExitTransferFailure;
}

}  // namespace blz::app
