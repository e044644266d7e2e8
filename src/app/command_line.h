// The command line of the blzwahl command.
//
//   blzwahl [--dir DIR] [--variant X]   the dialog; the choice on stdout
//   blzwahl [--dir DIR] import [FILE]   reads the Bundesbank file into blz.idd
//                                       (no FILE: the edition shipped)
//   blzwahl [--dir DIR] export [--raw]  writes blz.idd to standard output
//                                       (--raw: no apostrophe before a
//                                       text a spreadsheet would run)
//   blzwahl [--dir DIR] find TEXT...    prints the banks TEXT finds
//   blzwahl [--dir DIR] check BLZ KONTO | IBAN | --file DATEI
//   blzwahl [--dir DIR] iban BLZ KONTO  an account's check and its IBAN
//   blzwahl --help | --version
//   blzwahl --database CONNINFO copy DIR  moves DIR's directory there
// --database CONNINFO, before any of them, takes the directory from that
// PostgreSQL database (it wins over the setting BLZ_DATABASE).
#ifndef BLZ_APP_COMMAND_LINE_H_
#define BLZ_APP_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace blz::app {

enum class CommandKind {
  kDialog,
  kImport,
  kExport,
  kFind,
  kCheck,
  kIban,
  kCopy,
  kHelp,
  kVersion,
  kUsageError
};

struct Command {
  CommandKind kind = CommandKind::kDialog;
  std::string folder;       // empty: the current folder
  char variant = '1';       // the mask variant of the dialog
  std::string import_file;  // for kImport ("": the shipped edition); for
                            // kCopy the folder
  std::string find_text;    // for kFind: its words, one space apart
  std::vector<std::string> account_words;  // kCheck, kIban: the words
  std::string account_file; // kCheck --file: a path or "-"
  std::string database;     // --database: a connection string, or empty
  bool raw = false;         // --raw: export every text as it is
  std::string error;        // for kUsageError: what was wrong (German)
};

// Parses the arguments after the command's name.
Command parse_command_line(const std::vector<std::string>& args);

// The German help text (UTF-8), ending in a newline.
const char* help_text();

// Exit statuses of the command.
inline constexpr int kExitChosen = 0;        // a bank was chosen (or done)
inline constexpr int kExitNoChoice = 1;      // the list was left without one
inline constexpr int kExitUsage = 2;         // wrong arguments
inline constexpr int kExitStartFailure = 3;  // program parts or folder missing
inline constexpr int kExitTransferFailure = 4;  // import / export failed

}  // namespace blz::app

#endif  // BLZ_APP_COMMAND_LINE_H_
