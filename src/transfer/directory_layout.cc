#include "transfer/directory_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "platform/isam/file_refusal.h"
#include "shared/cp437.h"
#include "shared/digits.h"
#include "shared/os_error_text.h"
#include "transfer/record_ids.h"

namespace blz::transfer {
namespace {

std::string joined(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// --- layout 1's register -------------------------------------------------
//
// The file "blz.bbk": "BLZBBK1\n", then entries of 163 bytes: the state (1),
// the Datensatznummer (6), the record (155) and a line feed. The last entry
// of a Datensatznummer counts, one of state kRemoved drops it; a last entry
// cut short was never part of the register. In a database: the indexed
// file "blz.bbk", one 162-byte record per Datensatznummer (the entry
// without its line feed), the Datensatznummer its prime key.

constexpr std::string_view kMagic = "BLZBBK1\n";
constexpr std::size_t kFileEntryBytes = 1 + 6 + directory::kBankRecordLength + 1;
constexpr std::size_t kTableEntryBytes = kFileEntryBytes - 1;
constexpr std::size_t kBlockEntries = 4096;  // entries per read

bool decode_layout1(const char* in, bool with_line_feed, RegisterEntry& e) {
  const auto state = static_cast<RegisterState>(in[0]);
  if (state != RegisterState::kImported &&
      state != RegisterState::kDeletedByHand &&
      state != RegisterState::kRemoved) {
    return false;
  }
  if (!all_digits(in + 1, 6)) return false;
  if (with_line_feed && in[kFileEntryBytes - 1] != '\n') return false;
  e.state = state;
  e.record_id = std::string_view(in + 1, 6);
  std::copy_n(in + 7, directory::kBankRecordLength, e.record.bytes());
  e.facts_known = false;
  e.facts = BankFacts{};
  e.facts.sort_code = e.record.sort_code;
  return true;
}

std::string unreadable(const std::string& path, int err) {
  return "Die Datei " + shown_in_message(path) +
         " l\xc3\xa4sst sich nicht lesen: " + os_error_text(err) + ".";
}

std::string not_a_register(const std::string& path) {
  return "Die Datei " + shown_in_message(path) +
         " ist kein Import-Verzeichnis.";
}

bool read_all(int fd, char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= std::size_t(n);
    offset += std::uint64_t(n);
  }
  return true;
}

// Above the complexity limit on purpose: one read of the older register file,
// with its refusals (a link, a FIFO, not a register) and its entries.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool for_each_in_file(const std::string& path,
                      const std::function<void(const RegisterEntry&)>& visit,
                      bool* found, std::string& error) {
  // Without waiting: a FIFO planted under the name would block the open.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = errno == ELOOP ? "Die Datei " + shown_in_message(path) +
                                 " ist ein symbolischer Verweis und wird "
                                 "nicht ge\xc3\xb6"
                                 "ffnet."
                           : unreadable(path, errno);
    return false;
  }
  *found = true;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (const isam::Refusal r = isam::refusal_of(st, true);
      ok && r != isam::Refusal::kNone) {
    error = "Die Datei " + shown_in_message(path) + ": " +
            isam::refusal_text(path, r) + ".";
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t count =
      size < kMagic.size() ? 0 : (size - kMagic.size()) / kFileEntryBytes;
  char magic[kMagic.size()];
  const std::size_t head = std::min<std::uint64_t>(size, kMagic.size());
  if (ok && !read_all(fd, magic, head, 0)) ok = false;
  if (!ok) {
    error = unreadable(path, errno);
    ::close(fd);
    return false;
  }
  if (std::string_view(magic, head) != kMagic.substr(0, head)) {
    error = not_a_register(path);
    ::close(fd);
    return false;
  }
  // Two passes: which entry of each Datensatznummer counts, then those.
  IdTable<std::uint32_t> slot;  // entry number + 1
  std::string block(kBlockEntries * kFileEntryBytes, '\0');
  auto scan = [&](auto&& take) {
    for (std::uint64_t n = 0; n < count;) {
      const std::uint64_t entries = std::min<std::uint64_t>(kBlockEntries,
                                                            count - n);
      if (!read_all(fd, block.data(), entries * kFileEntryBytes,
                    kMagic.size() + n * kFileEntryBytes)) {
        error = unreadable(path, errno);
        return false;
      }
      for (std::uint64_t i = 0; i < entries; ++i, ++n) {
        RegisterEntry e;
        if (!decode_layout1(block.data() + i * kFileEntryBytes, true, e)) {
          error = not_a_register(path);
          return false;
        }
        take(n, e);
      }
    }
    return true;
  };
  ok = scan([&](std::uint64_t n, const RegisterEntry& e) {
    slot[record_id_number(e.record_id)] =
        e.state == RegisterState::kRemoved ? 0
                                           : static_cast<std::uint32_t>(n + 1);
  });
  ok = ok && scan([&](std::uint64_t n, const RegisterEntry& e) {
         if (slot[record_id_number(e.record_id)] == n + 1) visit(e);
       });
  ::close(fd);
  return ok;
}

isam::FileDescription layout1_table_description() {
  return isam::FileDescription{kTableEntryBytes, kTableEntryBytes,
                               isam::KeySpec{1, 6}, std::nullopt};
}

bool for_each_in_table(const isam::Store& store,
                       const std::function<void(const RegisterEntry&)>& visit,
                       bool* found, std::string& error) {
  isam::IndexedFile table("blz.bbk", layout1_table_description(), store);
  auto told = [&] {
    error = "Das Register des Imports (blz.bbk in der Datenbank) l\xc3\xa4sst "
            "sich nicht lesen: " +
            table.failure_meaning() + " (Status " + table.status().str() +
            ")" +
            (table.failure_text().empty() ? "" : ": " + table.failure_text()) +
            ".";
    return false;
  };
  isam::Status s = table.open(isam::OpenMode::kInput);
  if (s == isam::kMissing) return true;
  if (s != isam::kOk) return told();
  *found = true;
  std::string bytes(kTableEntryBytes, '\0');
  s = table.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                  bytes.data());
  if (s == isam::kNotFound) return true;
  if (s != isam::kOk) return told();
  while ((s = table.read_next(bytes.data())) == isam::kOk) {
    RegisterEntry e;
    if (!decode_layout1(bytes.data(), false, e) ||
        e.state == RegisterState::kRemoved) {
      error = "Das Register des Imports (blz.bbk in der Datenbank) "
              "enth\xc3\xa4lt einen besch\xc3\xa4"
              "digten Eintrag.";
      return false;
    }
    visit(e);
  }
  return s == isam::kAtEnd || told();
}

// --- the elements of layout 2 ----------------------------------------------

struct LayoutContext {
  const std::string& folder;
  isam::IndexedFile& bank;
  LayoutUpgrade& result;
};

// The register: the entries of layout 1's, moved in (in chunks, within
// the upgrade's change group).
bool fill_register(const LayoutContext& c, std::string& error) {
  const isam::Store& store = c.bank.store();
  std::unique_ptr<ImportRegister> target = open_register(c.bank);
  if (!target->load(error)) return false;
  std::vector<RegisterEntry> chunk;
  bool written = true;
  bool found = false;
  auto flush = [&] {
    if (written && !chunk.empty() && !target->apply({}, chunk)) {
      written = false;
      error = target->error();
    }
    chunk.clear();
  };
  const bool read = for_each_layout1_entry(
      c.folder, store,
      [&](const RegisterEntry& e) {
        chunk.push_back(e);
        ++c.result.entries_moved;
        if (chunk.size() == 1000) flush();
      },
      &found, error);
  if (read) flush();
  target->save(error);
  if (found) {
    c.result.moved_from = !store.keeps_files_beside_path()
                              ? "blz.bbk (in der Datenbank)"
                              : shown_in_message(joined(c.folder, "blz.bbk"));
  }
  return read && written;
}

// Once the register is moved in, layout 1's file goes (the table of a
// database stays as it was, no longer read).
void after_register(const LayoutContext& c) {
  if (!c.bank.store().keeps_files_beside_path()) return;
  ::unlink(joined(c.folder, "blz.bbk").c_str());
  ::unlink(joined(c.folder, "blz.bbk.neu").c_str());
}

std::string part_failure(const isam::IndexedFile& part, const char* name,
                         const std::string& shown) {
  std::string text = "Der Teil \"" + std::string(name) + "\" von " + shown +
                     " l\xc3\xa4sst sich nicht anlegen: " +
                     part.failure_meaning() + " (Status " +
                     part.status().str() + ")";
  if (!part.failure_text().empty()) {
    text += ": " + shown_in_message(part.failure_text());
  }
  return text + ".";
}

std::string bank_shown(const isam::IndexedFile& bank) {
  return !bank.store().keeps_files_beside_path()
             ? "blz.idd (in der Datenbank)"
             : shown_in_message(bank.path());
}

// The register's part: there (kOk), missing ("35"), or not usable.
isam::Status open_register_part(isam::IndexedFile& bank, isam::OpenMode mode,
                                std::string& error) {
  isam::IndexedFile part(bank, kRegisterPart, register_description());
  const isam::Status s = part.open(mode);
  if (s != isam::kOk && s != isam::kMissing) {
    error = part_failure(part, kRegisterPart, bank_shown(bank));
  }
  return s;
}

bool make_register_part(isam::IndexedFile& bank, std::string& error) {
  isam::IndexedFile part(bank, kRegisterPart, register_description());
  if (part.open_or_create() != isam::kOk) {
    error = part_failure(part, kRegisterPart, bank_shown(bank));
    return false;
  }
  return true;
}

// The key index of the bank file (IndexedFile::make_key_index), which the
// store fills from the banks and keeps with every change.
isam::Status look_for_key_index(isam::IndexedFile& bank, isam::OpenMode,
                                std::string&) {
  return bank.has_key_index() ? isam::kOk : isam::kMissing;
}

struct LayoutElement {
  // Whether the open bank file has it: kOk, kMissing, or another status
  // with a German sentence in `error`; `mode`: as the bank file is open.
  isam::Status (*look)(isam::IndexedFile& bank, isam::OpenMode mode,
                       std::string& error);
  // Makes it in the bank file's open change group (a part empty, for its
  // fill; the key index filled by the store from the banks).
  bool (*make)(isam::IndexedFile& bank, std::string& error);
  // Fills the new, empty element from what the directory holds (in the
  // upgrade's open change group); null when it needs no fill.
  bool (*fill)(const LayoutContext& context, std::string& error);
  // Once the group is committed: what the old layout kept for it goes
  // (null: nothing).
  void (*after_commit)(const LayoutContext& context);
};

// The elements of layout 2, in the order they are made.
const LayoutElement kLayoutElements[] = {
    {&open_register_part, &make_register_part, &fill_register,
     &after_register},
    {&look_for_key_index, &make_key_index, nullptr, nullptr},
};

}  // namespace

bool make_key_index(isam::IndexedFile& bank, std::string& error) {
  if (bank.make_key_index() == isam::kOk) return true;
  error = "Der Index der Suchbegriffe von " + bank_shown(bank) +
          " l\xc3\xa4sst sich nicht anlegen: " + bank.failure_meaning() +
          " (Status " + bank.status().str() + ")" +
          (bank.failure_text().empty()
               ? std::string()
               : ": " + shown_in_message(bank.failure_text())) +
          ".";
  return false;
}

bool for_each_layout1_entry(
    const std::string& folder, const isam::Store& store,
    const std::function<void(const RegisterEntry&)>& visit, bool* found,
    std::string& error) {
  *found = false;
  return !store.keeps_files_beside_path()
             ? for_each_in_table(store, visit, found, error)
             : for_each_in_file(joined(folder, "blz.bbk"), visit, found, error);
}

bool has_layout2(isam::IndexedFile& bank) {
  std::string error;
  for (const LayoutElement& e : kLayoutElements) {
    if (e.look(bank, isam::OpenMode::kInput, error) != isam::kOk) return false;
  }
  return true;
}

bool make_layout(isam::IndexedFile& bank, std::string& error) {
  for (const LayoutElement& e : kLayoutElements) {
    if (!e.make(bank, error)) return false;
  }
  return true;
}

bool upgrade_layout(isam::IndexedFile& bank, const std::string& folder,
                    LayoutUpgrade& result, std::string& error) {
  result = LayoutUpgrade{};
  std::vector<const LayoutElement*> missing;
  for (const LayoutElement& e : kLayoutElements) {
    const isam::Status s = e.look(bank, isam::OpenMode::kInputOutput, error);
    if (s == isam::kOk) continue;
    if (s != isam::kMissing) return false;
    missing.push_back(&e);
  }
  if (missing.empty()) return true;
  const LayoutContext context{folder, bank, result};
  auto bank_failed = [&] {
    error = bank_shown(bank) + ": " + bank.failure_meaning() + " (Status " +
            bank.status().str() + ")" +
            (bank.failure_text().empty()
                 ? std::string()
                 : ": " + shown_in_message(bank.failure_text())) +
            ".";
    return false;
  };
  if (bank.begin_change_group() != isam::kOk) return bank_failed();
  for (const LayoutElement* e : missing) {
    if (!e->make(bank, error) ||
        (e->fill != nullptr && !e->fill(context, error))) {
      bank.close();  // rolls the group back
      return false;
    }
  }
  if (bank.end_change_group() != isam::kOk) return bank_failed();
  result.made = true;
  for (const LayoutElement* e : missing) {
    if (e->after_commit != nullptr) e->after_commit(context);
  }
  return true;
}

}  // namespace blz::transfer
