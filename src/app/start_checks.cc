#include "app/start_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/first_start.h"
#include "app/handed_on_directory.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_file_messages.h"
#include "forms/forms_access.h"
#include "masks/mask_library.h"
#include "masks/mask_library_probe.h"
#include "platform/formslib/terminal_type.h"
#include "platform/runtime/runtime.h"
#include "shared/cp437.h"

namespace blz::app {
namespace {

// A path as messages show it: "bin/../lib/x" as "lib/x".
std::string shown(const std::string& path) {
  return shown_in_message(
      std::filesystem::path(path).lexically_normal().string());
}

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& i : items)
    text += (text.empty() ? "" : ", ") + shown(i);
  return text;
}

// The list is drawn on the controlling terminal; without one the forms
// library could not start and every mask would fail in turn.
bool have_terminal() {
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A type without a description would leave the forms library unable to
// start; one that xterm-256color stands in for is told by the library.
bool terminal_type_usable() {
  const formslib::TerminalType type =
      formslib::choose_terminal_type(std::getenv("TERM"));
  if (type.kind != formslib::TerminalType::Kind::kUnusable) return true;
  say(type.notice);
  return false;
}

// A program part found on the program path and loadable; else it says
// which file, or which folders were searched.
bool part_loads(const char* name, const char* file, bool (*load)()) {
  const std::string path = runtime::program_file(name);
  if (path.empty()) {
    say(std::string(file) + " nicht gefunden (gesucht in: " +
        listed(runtime::program_folders()) + ").");
    return false;
  }
  if (load()) return true;
  say(shown(path) + ": kein ladbares Programm" +
      (std::string(name) == "formdlg" ? " (FORMDLG nicht ladbar!)." : "."));
  return false;
}

bool program_parts_load() {
  return part_loads("blzwahl", "blzwahl.so",
                    [] { return runtime::load_program("blzwahl"); }) &&
         part_loads("formdlg", "formdlg.so", forms::load_forms) &&
         part_loads("VGSTAR", "VGSTAR.so",
                    [] { return runtime::load_program("VGSTAR"); });
}

// 0, or 3 when a mask the dialog asks for is missing, empty or damaged (the
// dialog would run on without it, showing the forms library's errors), or
// cannot be read; the mask is named.
int check_masks_of_dialog(const masks::MaskLibraryProbe& probe,
                          char variant) {
  const std::string& path = probe.path;
  const masks::MaskFault fault =
      masks::check_masks(probe, masks::masks_of_dialog(variant));
  const std::string mask =
      shown(path) + ": Die Maske \"" + shown_in_message(fault.mask) + "\" ";
  switch (fault.kind) {
    case masks::MaskFault::Kind::kNone: return 0;
    case masks::MaskFault::Kind::kMissing: say(mask + "fehlt."); break;
    case masks::MaskFault::Kind::kDamaged:
      say(mask +
          "ist besch\xc3\xa4"
          "digt.");
      break;
    case masks::MaskFault::Kind::kUnreadable:
      say(mask + "ist nicht lesbar (Status " + fault.status.str() + ").");
      break;
  }
  return kExitStartFailure;
}

// 0, or the exit status: the library is missing or unreadable (3), or
// holds no list mask of this variant (2), or a mask of the dialog is
// missing or damaged (3).
int check_mask_library(char variant) {
  const masks::MaskLibraryProbe probe = masks::probe_mask_library();
  if (probe.status == isam::kMissing) {
    say("Maskenbibliothek ueber.frm nicht gefunden (gesucht: " +
        listed(masks::mask_library_places()) + ").");
    return kExitStartFailure;
  }
  if (!probe.opens()) {
    say(shown(probe.path) + ": keine lesbare Maskenbibliothek (Status " +
        probe.status.str() + ").");
    return kExitStartFailure;
  }
  if (probe.variants.find(variant) != std::string::npos)
    return check_masks_of_dialog(probe, variant);
  std::string held;
  for (char v : probe.variants) {
    if (!held.empty()) held += ", ";
    held += v;
  }
  say("Maskenvariante " + std::string(1, variant) +
      " gibt es nicht: " + shown(probe.path) + " hat " +
      (held.empty() ? "keine Auswahlliste." : "die Varianten " + held + "."));
  return kExitUsage;
}

// The directory opens (or is created empty): otherwise its file error goes
// to standard error, path, meaning and status, and the command ends as a
// start failure, where the dialog would show the error and end as if the
// user had left the list.
bool directory_opens() {
  directory::ScopedBankFileMessages quiet(
      directory::silent_bank_file_messages());
  directory::open_bank_file();
  if (!directory::bank_file_open()) {
    say(directory::bank_file_error_text());
    return false;
  }
  hand_on_bank_file();  // to the dialog, which takes it instead of opening
  return true;
}

}  // namespace

void say(const std::string& line) {
  std::fprintf(stderr, "blzwahl: %s\n", line.c_str());
}

int check_dialog_start(char variant) {
  if (!have_terminal()) {
    say("Kein Terminal: die Auswahlliste braucht ein Terminal (/dev/tty).");
    return kExitStartFailure;
  }
  if (!terminal_type_usable() || !program_parts_load())
    return kExitStartFailure;
  if (int status = check_mask_library(variant); status != 0) return status;
  if (int status = offer_shipped_edition(); status != 0) return status;
  if (!directory_opens()) return kExitStartFailure;
  return 0;
}

}  // namespace blz::app
