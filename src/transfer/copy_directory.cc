#include "transfer/copy_directory.h"

#include <vector>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/directory_store.h"
#include "platform/isam/indexed_file.h"
#include "shared/cp437.h"
#include "transfer/import_register.h"

namespace blz::transfer {
namespace {

using isam::IndexedFile;
using isam::Status;

constexpr const char* kPrefix = "blzwahl copy: ";

std::string joined(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "<what>: <meaning> (Status xx)[: <the store's words>]".
std::string told(const std::string& what, const IndexedFile& f) {
  std::string text = what + ": " +
                     std::string(isam::status_meaning(f.status())) +
                     " (Status " + f.status().str() + ")";
  if (!f.failure_text().empty()) text += ": " + f.failure_text();
  return text;
}

// Copies every record of `from` into `to` (open, empty) in one change
// group; the number copied, or -1 with the reason in `error`.
long copy_records(IndexedFile& from, IndexedFile& to, const std::string& source,
                  std::string& error) {
  const std::string target = "blz.idd in der Datenbank";
  std::string record(directory::kBankRecordLength, '\0');
  Status s = from.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                        record.data());
  if (s == isam::kNotFound) return 0;  // an empty directory
  if (s != isam::kOk) {
    error = told(source, from);
    return -1;
  }
  if (to.begin_change_group() != isam::kOk) {
    error = told(target, to);
    return -1;
  }
  long copied = 0;
  while ((s = from.read_next(record.data())) == isam::kOk) {
    if (to.write(record.data(), record.size()) != isam::kOk) {
      error = told(target, to);
      to.close();  // rolls the group back
      return -1;
    }
    ++copied;
  }
  if (s != isam::kAtEnd) {
    error = told(source, from);
    to.close();
    return -1;
  }
  if (to.end_change_group() != isam::kOk) {
    error = told(target, to);
    return -1;
  }
  return copied;
}

}  // namespace

int copy_directory(const std::string& folder, std::ostream& out,
                   std::ostream& err) {
  const isam::Store store = directory::directory_store();
  if (!store.in_database()) {
    err << kPrefix
        << "copy braucht eine Datenbank (--database oder BLZ_DATABASE).\n";
    return 1;
  }
  const std::string source = shown_in_message(joined(folder, "blz.idd"));
  IndexedFile from(joined(folder, "blz.idd"),
                   directory::bank_file_description());
  if (from.open(isam::OpenMode::kInput) != isam::kOk) {
    err << kPrefix << told(source, from) << ".\n";
    return 1;
  }
  auto register_from = open_register_file(folder);
  auto register_to = open_register_table(store);
  std::string error;
  std::vector<RegisterEntry> entries;
  if (!register_from->lock(error) || !register_from->load(error) ||
      !register_from->for_each(
          [&](const RegisterEntry& e) { entries.push_back(e); }, error) ||
      !register_to->lock(error) || !register_to->load(error)) {
    err << kPrefix << error << "\n";
    return 1;
  }

  // Held alone while it is filled: nobody works on a half-copied directory.
  IndexedFile to("blz.idd", directory::bank_file_description(), store);
  if (to.open_or_create(isam::Sharing::kExclusive) != isam::kOk) {
    err << kPrefix << told("blz.idd in der Datenbank", to) << ".\n";
    return 1;
  }
  std::string probe(directory::kBankRecordLength, '\0');
  bool has_entries = false;
  register_to->for_each([&](const RegisterEntry&) { has_entries = true; },
                        error);
  if (to.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
               probe.data()) != isam::kNotFound ||
      has_entries) {
    err << kPrefix
        << "Das Verzeichnis in der Datenbank ist nicht leer; copy f\xc3\xbcllt "
           "nur ein leeres.\n";
    return 1;
  }
  const long records = copy_records(from, to, source, error);
  if (records < 0) {
    err << kPrefix << error << ".\n";
    return 1;
  }
  if (!register_to->apply({}, entries) || !register_to->save(error)) {
    if (error.empty()) error = register_to->error();
    // The records go again: nothing of the copy stays.
    to.close();
    to.open(isam::OpenMode::kOutput, isam::Sharing::kExclusive);
    err << kPrefix << error << "\n";
    return 1;
  }
  out << "Aus " << source << " in die Datenbank \xc3\xbc"
      << "bernommen: " << records << " Banken, " << entries.size()
      << " Eintr\xc3\xa4ge des Import-Registers.\n";
  return 0;
}

}  // namespace blz::transfer
