#include "platform/formslib/terminal_type.h"

#include <fcntl.h>
#include <unistd.h>

#include "shared/cp437.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace blz::formslib {
namespace {

// Longer names, or other characters, are no terminal type: they are never
// looked up (a "/" would name a file).
constexpr std::size_t kLongestType = 64;
constexpr std::size_t kShownLength = 40;

constexpr char kWhatToDo[] =
    "Bitte TERM auf den Typ des Terminals setzen (z. B. "
    "TERM=xterm-256color) oder dessen Beschreibung installieren "
    "(Debian-Paket ncurses-term).";

}  // namespace

bool plausible_terminal_type(std::string_view t) {
  if (t.empty() || t.size() > kLongestType) return false;
  for (unsigned char c : t) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                    c == '.' || c == '+';
    if (!ok) return false;
  }
  return true;
}

std::string shown_terminal_type(std::string_view term) {
  if (term.size() <= kShownLength) return shown_in_message(term);
  return shown_in_message(term.substr(0, kShownLength)) + "...";
}

Description describe(const std::string& name) {
  if (!plausible_terminal_type(name)) return Description::kMissing;
  // setupterm makes the description the current one; the one current
  // before (a running screen's) is put back at once.
  TERMINAL* const before = cur_term;
  const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int error = 0;
  const bool found = setupterm(name.c_str(), fd, &error) == OK;
  if (fd >= 0) close(fd);
  if (!found) return Description::kMissing;
  const char* cup = tigetstr("cup");
  const bool places_cursor = is_string_capability(cup);
  TERMINAL* const mine = set_curterm(before);
  del_curterm(mine);
  return places_cursor ? Description::kServes : Description::kNoCursor;
}

TerminalType choose_terminal_type(const char* term) {
  TerminalType t;
  const std::string name = term != nullptr ? term : "";
  if (name.empty()) {
    t.notice = std::string("Terminaltyp unbekannt: TERM ist nicht gesetzt. ") +
               kWhatToDo;
    return t;
  }
  const Description own = describe(name);
  if (own == Description::kServes) {
    t.kind = TerminalType::Kind::kKnown;
    t.description = name;
    return t;
  }
  const std::string shown = "\"" + shown_terminal_type(name) + "\"";
  if (own == Description::kNoCursor) {
    t.notice = "Terminaltyp " + shown +
               " kann den Cursor nicht setzen, die Auswahlliste braucht "
               "ein Bildschirmterminal. " +
               kWhatToDo;
    return t;
  }
  if (name.rfind("xterm-", 0) == 0 && plausible_terminal_type(name) &&
      describe(kStandInType) == Description::kServes) {
    t.kind = TerminalType::Kind::kStandIn;
    t.description = kStandInType;
    t.notice = "Terminaltyp " + shown +
               " hat hier keine Terminalbeschreibung (terminfo); es wird " +
               kStandInType + " verwendet.";
    return t;
  }
  t.notice = "Terminaltyp " + shown +
             " ist hier unbekannt: keine Terminalbeschreibung (terminfo). " +
             kWhatToDo;
  return t;
}

}  // namespace blz::formslib
