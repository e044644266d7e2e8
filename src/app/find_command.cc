#include "app/find_command.h"

#include "app/command_line.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/directory_store.h"
#include "directory/lookup/bank_query.h"
#include "platform/isam/indexed_file.h"
#include "shared/cp437.h"

namespace blz::app {
namespace {

std::string field(std::string_view cp437) {
  return cp437_to_utf8(trim_right(cp437));
}

// The file's failure as the command tells file errors: its full path, what
// the status means, the status.
void file_error(std::ostream& err, const isam::IndexedFile& file,
                const isam::Status& status) {
  directory::bank_file_status() = status;
  err << "blzwahl: " << directory::bank_file_error_text(&file) << "\n";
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
  isam::IndexedFile file(directory::bank_file_path(),
                         directory::bank_file_description(),
                         directory::directory_store());
  isam::Status status = file.open(isam::OpenMode::kInput);
  if (status != isam::kOk) {
    file_error(err, file, status);
    return kExitStartFailure;
  }
  directory::VgstarCall vgstar;
  directory::QuerySearch search(query, vgstar);
  directory::BankRecord r;
  r.set_search_key(search.first_key());
  status = file.start(isam::KeyRef::kAlternate, isam::StartOp::kGreaterOrEqual,
                      r.bytes(), directory::kSearchKeyLength);
  bool found = false;
  if (status == isam::kOk) {
    while ((status = file.find_next(search.filter(), r.bytes())) == isam::kOk) {
      found = true;
      out << field(r.sort_code.view()) << '\t' << field(r.short_text.view())
          << '\t' << field(r.key_text.view()) << '\t'
          << field(r.extra_text.view()) << '\n';
    }
  }
  if (status != isam::kAtEnd && status != isam::kNotFound) {
    file_error(err, file, status);
    return kExitStartFailure;
  }
  out.flush();
  return found ? kExitChosen : kExitNoChoice;
}

}  // namespace blz::app
