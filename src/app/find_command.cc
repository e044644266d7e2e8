#include "app/find_command.h"

#include <cerrno>

#include "app/command_line.h"
#include "app/standard_output.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_file_messages.h"
#include "directory/lookup/bank_query.h"
#include "shared/cp437.h"

namespace blz::app {
namespace {

std::string field(std::string_view cp437) {
  return cp437_to_utf8(trim_right(cp437));
}

// The directory's failure as the command tells file errors: where it is
// (the full path, or the database and where its connection string came
// from), what the status means, the status, and a server's reason.
void file_error(std::ostream& err) {
  err << "blzwahl: " << directory::bank_file_error_text() << "\n";
}

}  // namespace

int run_find_command(const std::string& text, std::ostream& out,
                     std::ostream& err) {
  std::string entry;
  if (!utf8_to_cp437(text, entry) || entry.size() > Text<80>::kWidth) {
    err << "blzwahl find: Der Suchbegriff ist zu lang (höchstens 80 Zeichen) "
           "oder enthält Zeichen, die das Verzeichnis nicht kennt.\n";
    return kExitUsage;
  }
  const directory::BankQuery query = directory::read_query(Text<80>(entry));
  if (!query.refusal.empty()) {
    err << "blzwahl find: " << query.refusal << "\n";
    return kExitNoChoice;
  }
  // For input only: it never creates the file, and a directory the user may
  // only read is searched all the same.
  directory::ScopedBankFileMessages quiet(
      directory::silent_bank_file_messages());
  directory::open_bank_file_for_input();
  if (!directory::bank_file_open()) {
    file_error(err);
    return kExitStartFailure;
  }
  directory::VgstarCall vgstar;
  directory::QuerySearch search(query, vgstar);
  directory::BankRecord& r = directory::bank_record();
  bool found = false;
  do {
    r.set_search_key(search.first_key());
    directory::start_bank_file(isam::StartOp::kGreaterOrEqual);
    if (!directory::bank_file_failed()) {
      directory::find_each_bank_record(search.filter(), [&] {
        found = true;
        out << field(r.sort_code.view()) << '\t' << field(r.short_text.view())
            << '\t' << field(r.key_text.view()) << '\t'
            << field(r.extra_text.view()) << '\n';
      });
    }
    // "10": the search's end; "23": nothing from its first key on.
    const isam::Status status = directory::bank_file_status();
    if (status != isam::kAtEnd && status != isam::kNotFound) {
      file_error(err);
      directory::close_bank_file_quietly();
      return kExitStartFailure;
    }
  } while (!found && search.next_stage());
  directory::close_bank_file_quietly();
  errno = 0;
  out.flush();
  if (!out) {
    // The reason, when the flush met it (not a write before it).
    err << "blzwahl find: " << output_failure_text(errno) << "\n";
    return kExitTransferFailure;
  }
  return found ? kExitChosen : kExitNoChoice;
}

}  // namespace blz::app
