#include "transfer/copy_directory.h"

#include <vector>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/directory_store.h"
#include "platform/isam/indexed_file.h"
#include "shared/cp437.h"
#include "transfer/directory_layout.h"
#include "transfer/import_register.h"

namespace blz::transfer {
namespace {

using isam::IndexedFile;
using isam::Status;

constexpr const char* kPrefix = "blzwahl copy: ";
constexpr const char* kTarget = "blz.idd in der Datenbank";
constexpr std::size_t kEntriesAtOnce = 1000;

std::string joined(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "<what>: <meaning> (Status xx)[: <the store's words>]".
std::string told(const std::string& what, const IndexedFile& f) {
  std::string text = what + ": " + f.failure_meaning() + " (Status " +
                     f.status().str() + ")";
  if (!f.failure_text().empty()) text += ": " + f.failure_text();
  return text;
}

// Copies every record of `from` into `to` (open, empty, its change group
// open); the number copied, or -1 with the reason in `error`.
long copy_records(IndexedFile& from, IndexedFile& to, const std::string& source,
                  std::string& error) {
  std::string record(directory::kBankRecordLength, '\0');
  Status s = from.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                        record.data());
  if (s == isam::kNotFound) return 0;  // an empty directory
  if (s != isam::kOk) {
    error = told(source, from);
    return -1;
  }
  long copied = 0;
  while ((s = from.read_next(record.data())) == isam::kOk) {
    if (to.write(record.data(), record.size()) != isam::kOk) {
      error = told(kTarget, to);
      return -1;
    }
    ++copied;
  }
  if (s != isam::kAtEnd) {
    error = told(source, from);
    return -1;
  }
  return copied;
}

// Calls `visit` for each entry of the source's register: the part of its
// bank file, or layout 1's file beside it.
bool for_each_source_entry(IndexedFile& from, const std::string& folder,
                           const std::function<void(const RegisterEntry&)>& visit,
                           std::string& error) {
  IndexedFile part(from, kRegisterPart, register_description());
  const Status s = part.open(isam::OpenMode::kInput);
  if (s == isam::kMissing) {
    bool found = false;
    return for_each_layout1_entry(folder, isam::Store{}, visit, &found, error);
  }
  if (s != isam::kOk) {
    error = told(shown_in_message(from.path()), part);
    return false;
  }
  std::string bytes(register_description().max_record_length, '\0');
  Status r = part.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                        bytes.data());
  if (r == isam::kNotFound) return true;
  while (r == isam::kOk && (r = part.read_next(bytes.data())) == isam::kOk) {
    RegisterEntry e;
    if (!decode_register_entry(bytes, e)) {
      error = "Das Register des Imports in " + shown_in_message(from.path()) +
              " enth\xc3\xa4lt einen besch\xc3\xa4"
              "digten Eintrag.";
      return false;
    }
    visit(e);
  }
  if (r != isam::kAtEnd) {
    error = told(shown_in_message(from.path()), part);
    return false;
  }
  return true;
}

// Whether the database's directory holds banks or register entries (of
// either layout).
bool target_is_empty(IndexedFile& to, const isam::Store& store, bool* empty,
                     std::string& error) {
  std::string probe(directory::kBankRecordLength, '\0');
  const Status s = to.start(isam::KeyRef::kPrime,
                            isam::StartOp::kGreaterOrEqual, probe.data());
  if (s != isam::kOk && s != isam::kNotFound) {
    error = told(kTarget, to);
    return false;
  }
  bool entries = false;
  bool found = false;
  if (!for_each_layout1_entry("", store,
                              [&](const RegisterEntry&) { entries = true; },
                              &found, error)) {
    return false;
  }
  IndexedFile part(to, kRegisterPart, register_description());
  if (part.open(isam::OpenMode::kInput) == isam::kOk) {
    std::string bytes(register_description().max_record_length, '\0');
    entries = entries ||
              part.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                         bytes.data()) == isam::kOk;
  }
  *empty = s == isam::kNotFound && !entries;
  return true;
}

}  // namespace

int copy_directory(const std::string& folder, std::ostream& out,
                   std::ostream& err) {
  const isam::Store store = directory::directory_store();
  if (!store.can_be_copied_into()) {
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

  // Held alone while it is filled: nobody works on a half-copied directory.
  IndexedFile to("blz.idd", directory::bank_file_description(), store);
  if (to.open_or_create(isam::Sharing::kExclusive) != isam::kOk) {
    err << kPrefix << told(kTarget, to) << ".\n";
    return 1;
  }
  std::string error;
  bool empty = false;
  if (!target_is_empty(to, store, &empty, error)) {
    err << kPrefix << error << "\n";
    return 1;
  }
  if (!empty) {
    err << kPrefix
        << "Das Verzeichnis in der Datenbank ist nicht leer; copy f\xc3\xbcllt "
           "nur ein leeres.\n";
    return 1;
  }

  // One change group: the layout's parts, the records, the register.
  if (to.begin_change_group() != isam::kOk) {
    err << kPrefix << told(kTarget, to) << ".\n";
    return 1;
  }
  auto give_up = [&](const std::string& why) {
    to.close();  // rolls the group back: nothing of the copy stays
    err << kPrefix << why << (why.ends_with('.') ? "\n" : ".\n");
    return 1;
  };
  if (!make_layout(to, error)) return give_up(error);
  const long records = copy_records(from, to, source, error);
  if (records < 0) return give_up(error);
  std::unique_ptr<ImportRegister> target = open_register(to);
  if (!target->load(error)) return give_up(error);
  std::vector<RegisterEntry> chunk;
  std::size_t entries = 0;
  bool written = true;
  auto flush = [&] {
    if (written && !chunk.empty() && !target->apply({}, chunk)) {
      written = false;
      error = target->error();
    }
    chunk.clear();
  };
  const bool read = for_each_source_entry(
      from, folder,
      [&](const RegisterEntry& e) {
        chunk.push_back(e);
        ++entries;
        if (chunk.size() == kEntriesAtOnce) flush();
      },
      error);
  if (read) flush();
  if (!read || !written) return give_up(error);
  target->save(error);
  target.reset();
  if (to.end_change_group() != isam::kOk) {
    err << kPrefix << told(kTarget, to) << ".\n";
    return 1;
  }
  out << "Aus " << source << " in die Datenbank \xc3\xbc"
      << "bernommen: " << records << " Banken, " << entries
      << " Eintr\xc3\xa4ge des Import-Registers.\n";
  return 0;
}

}  // namespace blz::transfer
