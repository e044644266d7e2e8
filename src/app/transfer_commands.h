// `blzwahl import [FILE]`, `blzwahl export` and `blzwahl copy FOLDER`: the
// import and export of the bank directory, run on "blz.idd" in the current
// folder (or the database), and the move of a folder's directory into a
// database.
#ifndef BLZ_APP_TRANSFER_COMMANDS_H_
#define BLZ_APP_TRANSFER_COMMANDS_H_

#include <ostream>
#include <string>

namespace blz::app {

// Each returns the command's exit status (0 done, 4 failed, with the
// reason on standard error).
// `file` "" imports the shipped edition (import_shipped_edition).
int run_import_command(const std::string& file);
// The edition that ships with the program (shipped_edition.h) into the
// directory; its summary on `out`, headed by the edition's date. Missing
// from the installation: says where it was looked for, and fails.
int import_shipped_edition(std::ostream& out);
// `raw`: every text as it is (--raw).
int run_export_command(bool raw);
// `blzwahl --database CONNINFO copy FOLDER`: FOLDER's directory into the
// database.
int run_copy_command(const std::string& folder);

}  // namespace blz::app

#endif  // BLZ_APP_TRANSFER_COMMANDS_H_
