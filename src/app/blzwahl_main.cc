// The blzwahl command: the first program of its run. It calls blzwahl.so
// by name through the run environment, with the dialog drawn on the
// terminal and the choice printed to standard output, so that
// `bank=$(blzwahl)` works.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/account_command.h"
#include "app/command_line.h"
#include "app/find_command.h"
#include "app/include/blzwahl.h"
#include "app/standard_output.h"
#include "app/handed_on_directory.h"
#include "app/start_checks.h"
#include "app/transfer_commands.h"
#include "directory/bankfile/directory_store.h"
#include "platform/isam/store.h"
#include "platform/runtime/runtime.h"
#include "shared/cp437.h"
#include "shared/fixed_text.h"
#include "shared/os_error_text.h"

namespace {

using namespace blz::app;

// While the dialog runs, standard input and output are the terminal, so
// that the screen is drawn there even when stdout is captured. Restores
// both and gives the captured stdout back as `out`.
class TerminalStreams {
 public:
  TerminalStreams() {
    out_ = dup(STDOUT_FILENO);
    tty_ = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty_ < 0) return;
    if (!isatty(STDOUT_FILENO)) {
      std::fflush(stdout);
      dup2(tty_, STDOUT_FILENO);
      moved_out_ = true;
    }
    if (!isatty(STDIN_FILENO)) {
      in_ = dup(STDIN_FILENO);
      dup2(tty_, STDIN_FILENO);
    }
  }
  ~TerminalStreams() {
    if (moved_out_) dup2(out_, STDOUT_FILENO);
    if (in_ >= 0) {
      dup2(in_, STDIN_FILENO);
      close(in_);
    }
    if (tty_ >= 0) close(tty_);
    if (out_ >= 0) close(out_);
  }
  TerminalStreams(const TerminalStreams&) = delete;
  TerminalStreams& operator=(const TerminalStreams&) = delete;

 private:
  int out_ = -1, in_ = -1, tty_ = -1;
  bool moved_out_ = false;
};

int run_dialog(const Command& c) {
  if (int status = check_dialog_start(c.variant); status != 0) {
    if (status == kExitUsage) std::fputs("Hilfe: blzwahl --help\n", stderr);
    return status;
  }
  blz::Text<8> code;
  blz::Text<27> name;
  // A role that the dialog never writes tells "left without a choice".
  char role = '\0';
  char variant = c.variant;
  blz::runtime::CallResult r{};
  {
    TerminalStreams terminal;
    r = blz::runtime::call_program("blzwahl",
                                   {code.data(), name.data(), &role, &variant});
  }
  close_handed_on_bank_file();
  if (!r.loaded) {
    say("Programm blzwahl.so nicht ladbar.");
    return kExitStartFailure;
  }
  // The list could not go on (blzwahl.so said why on standard error).
  if (r.result == BLZWAHL_FAILED) return kExitStartFailure;
  if (role == '\0') return kExitNoChoice;
  std::string line = blz::cp437_to_utf8(code.trimmed());
  line += '\t';
  line += blz::cp437_to_utf8(name.trimmed());
  line += '\t';
  if (role != ' ') line += blz::cp437_to_utf8(std::string_view(&role, 1));
  std::printf("%s\n", line.c_str());
  return kExitChosen;
}

// The command's status once standard output is closed: what did not reach
// it must not end as if it had (a bank chosen, found or exported onto a
// full disk). A command that said so itself ended with 4 already.
int finished(int status) {
  if (std::string problem = close_standard_output(); !problem.empty()) {
    if (status != kExitTransferFailure) say(problem);
    return kExitTransferFailure;
  }
  return status;
}

int run_command(const Command& c) {
  if (c.kind == CommandKind::kImport) return run_import_command(c.import_file);
  if (c.kind == CommandKind::kExport) return run_export_command(c.raw);
  if (c.kind == CommandKind::kFind)
    return run_find_command(c.find_text, std::cout, std::cerr);
  if (c.kind == CommandKind::kCopy) return run_copy_command(c.import_file);
  if (c.kind == CommandKind::kCheck || c.kind == CommandKind::kIban) {
    const AccountRequest request{c.kind == CommandKind::kIban
                                     ? AccountCommandKind::kIban
                                     : AccountCommandKind::kCheck,
                                 c.account_words, c.account_file};
    return run_account_command(request, std::cout, std::cerr);
  }
  return run_dialog(c);
}

}  // namespace

int main(int argc, char** argv) {
  Command c =
      parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  switch (c.kind) {
    case CommandKind::kHelp:
      std::fputs(help_text(), stdout);
      return finished(0);
    case CommandKind::kVersion:
      std::printf("blzwahl %s\n", BLZ_VERSION);
      return finished(0);
    case CommandKind::kUsageError:
      say(c.error);
      std::fputs("Hilfe: blzwahl --help\n", stderr);
      return kExitUsage;
    default: break;
  }
  // Programs are loaded from absolute folders only; a relative element of
  // the setting would take them from wherever the command runs.
  for (const std::string& folder : blz::runtime::passed_over_program_folders())
    say("BLZ_PROGRAM_PATH: \"" + blz::shown_in_message(folder) +
        "\" ist kein absoluter Ordner und wird \xc3\xbc"
        "bergangen.");
  // --database holds for this run and every program it calls.
  if (!c.database.empty()) {
    if (std::string problem = blz::isam::store_library_problem(blz::isam::Store(c.database));
        !problem.empty()) {
      say(problem);
      return kExitStartFailure;
    }
    if (std::string problem = blz::isam::store_problem(blz::isam::Store(c.database));
        !problem.empty()) {
      say(problem);
      return kExitUsage;
    }
    blz::directory::use_database_option(c.database);
  }
  // The file to import (the folder to copy) is named as the user sees it,
  // from the current folder; only the directory lives in --dir.
  if ((c.kind == CommandKind::kImport || c.kind == CommandKind::kCopy) &&
      !c.folder.empty() && !c.import_file.empty() &&
      std::filesystem::path(c.import_file).is_relative())
    c.import_file = std::filesystem::absolute(c.import_file).string();
  if (!c.folder.empty() && chdir(c.folder.c_str()) != 0) {
    say(blz::shown_in_message(c.folder) + ": Ordner nicht erreichbar (" +
        blz::os_error_text(errno) + ").");
    return kExitStartFailure;
  }
  return finished(run_command(c));
}
