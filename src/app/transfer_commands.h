// `blzwahl import FILE` and `blzwahl export`: the import and export of the
// bank directory, run on "blz.idd" in the current folder.
#ifndef BLZ_APP_TRANSFER_COMMANDS_H_
#define BLZ_APP_TRANSFER_COMMANDS_H_

#include <string>

namespace blz::app {

// Each returns the command's exit status (0 done, 4 failed, with the
// reason on standard error).
int run_import_command(const std::string& file);
int run_export_command();

}  // namespace blz::app

#endif  // BLZ_APP_TRANSFER_COMMANDS_H_
