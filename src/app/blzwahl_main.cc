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

#include "app/command_line.h"
#include "app/find_command.h"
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
  if (role == '\0') return kExitNoChoice;
  std::string line = blz::cp437_to_utf8(code.trimmed());
  line += '\t';
  line += blz::cp437_to_utf8(name.trimmed());
  line += '\t';
  if (role != ' ') line += blz::cp437_to_utf8(std::string_view(&role, 1));
  std::printf("%s\n", line.c_str());
  return kExitChosen;
}

}  // namespace

int main(int argc, char** argv) {
  Command c =
      parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  switch (c.kind) {
    case CommandKind::kHelp: std::fputs(help_text(), stdout); return 0;
    case CommandKind::kVersion:
      std::printf("blzwahl %s\n", BLZ_VERSION);
      return 0;
    case CommandKind::kUsageError:
      say(c.error);
      std::fputs("Hilfe: blzwahl --help\n", stderr);
      return kExitUsage;
    default: break;
  }
  // --database holds for this run and every program it calls.
  if (!c.database.empty()) {
    if (std::string problem = blz::isam::store_library_problem({c.database});
        !problem.empty()) {
      say(problem);
      return kExitStartFailure;
    }
    if (std::string problem = blz::isam::store_problem({c.database});
        !problem.empty()) {
      say(problem);
      return kExitUsage;
    }
    setenv(blz::directory::kDatabaseSetting, c.database.c_str(), 1);
  }
  // The file to import (the folder to copy) is named as the user sees it,
  // from the current folder; only the directory lives in --dir.
  if ((c.kind == CommandKind::kImport || c.kind == CommandKind::kCopy) &&
      !c.folder.empty() && std::filesystem::path(c.import_file).is_relative())
    c.import_file = std::filesystem::absolute(c.import_file).string();
  if (!c.folder.empty() && chdir(c.folder.c_str()) != 0) {
    say(blz::shown_in_message(c.folder) + ": Ordner nicht erreichbar (" +
        blz::os_error_text(errno) + ").");
    return kExitStartFailure;
  }
  if (c.kind == CommandKind::kImport) return run_import_command(c.import_file);
  if (c.kind == CommandKind::kExport) return run_export_command();
  if (c.kind == CommandKind::kFind)
    return run_find_command(c.find_text, std::cout, std::cerr);
  if (c.kind == CommandKind::kCopy) return run_copy_command(c.import_file);
  return run_dialog(c);
}
