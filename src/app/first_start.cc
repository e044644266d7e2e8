#include "app/first_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/shipped_edition.h"
#include "app/start_checks.h"
#include "app/transfer_commands.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/directory_store.h"
#include "shared/cp437.h"

namespace blz::app {
namespace {

namespace fs = std::filesystem;

// The folder "blz.idd" is in.
fs::path directory_folder() {
  const fs::path folder = fs::path(directory::bank_file_path()).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// True when the list would create "blz.idd" here: no file of that name
// nor of the files beside it (not even a link or a FIFO, which the open
// refuses with its own message) and a folder this user may write.
bool directory_to_create() {
  if (!directory::directory_store().keeps_files_beside_path()) return false;
  for (const char* suffix : {"", "-journal", "-wal", "-shm", ".lck"}) {
    struct stat st {};
    const std::string name = directory::bank_file_path() + suffix;
    if (::lstat(name.c_str(), &st) == 0 || errno != ENOENT) return false;
  }
  return ::access(directory_folder().c_str(), W_OK | X_OK) == 0;
}

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;
struct Terminal {
  File in, out;
};

// One line typed on the terminal, without its line end; false at the end
// of input.
bool read_answer(std::FILE* tty, std::string& answer) {
  answer.clear();
  for (int c; (c = std::getc(tty)) != '\n';) {
    if (c == EOF) return false;
    if (!std::isspace(c)) answer += static_cast<char>(std::tolower(c));
  }
  return true;
}

// The question until it is answered: true for yes (the default).
bool user_wants_the_edition(const Terminal& tty) {
  std::error_code ignored;
  std::string folder = fs::absolute(directory_folder(), ignored)
                           .lexically_normal()
                           .string();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::fprintf(tty.out.get(),
               "Im Ordner %s gibt es noch kein Verzeichnis \"blz.idd\".\n",
               shown_in_message(folder).c_str());
  for (;;) {
    std::fprintf(tty.out.get(),
                 "Mit der mitgelieferten Ausgabe der Bundesbank vom %s "
                 "f\xc3\xbcllen? [J/n] ",
                 kShippedEditionDate);
    std::fflush(tty.out.get());
    std::string answer;
    if (!read_answer(tty.in.get(), answer)) {
      std::fputc('\n', tty.out.get());
      return false;
    }
    if (answer.empty() || answer == "j" || answer == "ja") return true;
    if (answer == "n" || answer == "nein") return false;
  }
}

}  // namespace

int offer_shipped_edition() {
  if (!directory_to_create() || shipped_edition_path().empty()) return 0;
  // Asked and answered on the terminal the list is drawn on, whatever
  // standard input and output are (`bank=$(blzwahl)`).
  const Terminal tty{File(std::fopen("/dev/tty", "re")),
                     File(std::fopen("/dev/tty", "we"))};
  if (!tty.in || !tty.out || !user_wants_the_edition(tty)) return 0;
  std::ostringstream summary;
  const int status = import_shipped_edition(summary);
  std::fputs(summary.str().c_str(), tty.out.get());
  std::fflush(tty.out.get());
  if (status == kExitChosen) return 0;
  say("Die Liste startet nicht: das Verzeichnis lie\xc3\x9f sich nicht aus "
      "der mitgelieferten Ausgabe f\xc3\xbcllen.");
  return kExitTransferFailure;
}

}  // namespace blz::app
