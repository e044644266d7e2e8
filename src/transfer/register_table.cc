// The import register as the indexed file "blz.bbk" in the directory's
// database: one record per Datensatznummer, 162 bytes: the state (1), the
// Datensatznummer (6, the prime key) and the record as the import wrote it
// (155).
//
// lock() opens it exclusively, creating it when missing (another import
// holding it gives "9D"), and it stays open until save(). apply() is one
// change group: all of it, or nothing. Memory stays bounded: a byte per
// Datensatznummer says which have an entry, and a window of the entries
// last read in key order answers find(), which the import asks mostly in
// rising order, so that a forward read serves it from the read-ahead (a
// thousand entries a round trip).
#include <algorithm>
#include <deque>
#include <utility>

#include "directory/bankfile/bank_record.h"
#include "directory/bankfile/directory_store.h"
#include "platform/isam/indexed_file.h"
#include "shared/digits.h"
#include "transfer/import_register.h"
#include "transfer/record_ids.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kEntryBytes = 1 + 6 + directory::kBankRecordLength;
constexpr std::size_t kWindow = 4096;  // entries kept from the last reads
constexpr const char* kName = "blz.bbk";

isam::FileDescription register_description() {
  return isam::FileDescription{kEntryBytes, kEntryBytes, isam::KeySpec{1, 6},
                               std::nullopt};
}

std::string encode(const RegisterEntry& e) {
  std::string bytes(kEntryBytes, ' ');
  bytes[0] = static_cast<char>(e.state);
  bytes.replace(1, 6, e.record_id.data(), 6);
  bytes.replace(7, directory::kBankRecordLength, e.record.bytes(),
                directory::kBankRecordLength);
  return bytes;
}

bool decode(std::string_view in, RegisterEntry& e) {
  if (in.size() != kEntryBytes) return false;
  const auto state = static_cast<RegisterState>(in[0]);
  if ((state != RegisterState::kImported &&
       state != RegisterState::kDeletedByHand) ||
      !all_digits(in.data() + 1, 6)) {
    return false;
  }
  e.state = state;
  e.record_id = in.substr(1, 6);
  std::copy_n(in.data() + 7, directory::kBankRecordLength, e.record.bytes());
  return true;
}

class RegisterTable final : public ImportRegister {
 public:
  explicit RegisterTable(isam::Store store)
      : file_(kName, register_description(), std::move(store)) {}

  bool lock(std::string& error) override;
  bool load(std::string& error) override;
  bool for_each(const std::function<void(const RegisterEntry&)>& visit,
                std::string& error) override;
  Lookup find(std::uint32_t record_id, RegisterEntry& entry) override;
  bool apply(const std::vector<Text<6>>& drops,
             const std::vector<RegisterEntry>& puts) override;
  bool save(std::string& error) override;
  const std::string& error() const override { return error_; }

 private:
  // The German sentence for the file's last status, `doing` being what
  // failed ("lesen", "schreiben").
  std::string failure(const char* doing) const;
  // Reads the next entry in key order into the window; false at the end
  // (the cursor is then gone) or on a failure (`*failed`).
  bool read_on(bool* failed);
  // Positions the cursor at the first entry from `record_id` on.
  bool start_at(std::uint32_t record_id, bool* failed);
  const std::string* in_window(std::uint32_t record_id) const;

  isam::IndexedFile file_;
  IdTable<std::uint8_t> present_;  // 1: the number has an entry
  // Entries read in key order, by number, and whether the file's position
  // stands right after the last of them.
  std::deque<std::pair<std::uint32_t, std::string>> window_;
  bool cursor_ = false;
  std::string error_;
};

std::string RegisterTable::failure(const char* doing) const {
  const isam::Status& s = file_.status();
  std::string text = "Das Register des Imports (" + std::string(kName) +
                     " in der Datenbank) l\xc3\xa4sst sich nicht " + doing +
                     ": " + std::string(isam::status_meaning(s)) + " (Status " +
                     s.str() + ")";
  if (!file_.failure_text().empty()) text += ": " + file_.failure_text();
  return text + ".";
}

bool RegisterTable::lock(std::string& error) {
  const isam::Status s = file_.open_or_create(isam::Sharing::kExclusive);
  if (s == isam::kOk) return true;
  error = s == isam::kLocked ? "In dieser Datenbank l\xc3\xa4uft schon ein "
                               "Import."
                             : failure(
                                   "\xc3\xb6"
                                   "ffnen");
  return false;
}

bool RegisterTable::load(std::string& error) {
  present_.clear();
  return for_each([](const RegisterEntry&) {}, error);
}

bool RegisterTable::read_on(bool* failed) {
  std::string bytes(kEntryBytes, ' ');
  const isam::Status s = file_.read_next(bytes.data());
  if (s != isam::kOk) {
    cursor_ = false;
    *failed = s != isam::kAtEnd;
    return false;
  }
  RegisterEntry e;
  if (!decode(bytes, e)) {
    cursor_ = false;
    *failed = true;
    return false;
  }
  const std::uint32_t id = record_id_number(e.record_id);
  present_[id] = 1;
  if (window_.size() == kWindow) window_.pop_front();
  window_.emplace_back(id, std::move(bytes));
  return true;
}

bool RegisterTable::start_at(std::uint32_t record_id, bool* failed) {
  window_.clear();
  std::string key(kEntryBytes, ' ');
  key.replace(1, 6, record_id_text(record_id).data(), 6);
  const isam::Status s = file_.start(
      isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual, key.data());
  cursor_ = s == isam::kOk;
  *failed = s != isam::kOk && s != isam::kNotFound;
  return cursor_;
}

const std::string* RegisterTable::in_window(std::uint32_t record_id) const {
  auto it = std::lower_bound(
      window_.begin(), window_.end(), record_id,
      [](const auto& entry, std::uint32_t id) { return entry.first < id; });
  return it != window_.end() && it->first == record_id ? &it->second : nullptr;
}

bool RegisterTable::for_each(
    const std::function<void(const RegisterEntry&)>& visit,
    std::string& error) {
  bool failed = false;
  if (start_at(0, &failed)) {
    while (read_on(&failed)) {
      RegisterEntry e;
      decode(window_.back().second, e);
      visit(e);
    }
  }
  if (failed) error = failure("lesen");
  return !failed;
}

ImportRegister::Lookup RegisterTable::find(std::uint32_t record_id,
                                           RegisterEntry& entry) {
  if (present_[record_id] == 0) return Lookup::kMissing;
  const std::string* bytes = in_window(record_id);
  bool failed = false;
  if (bytes == nullptr) {
    // Ahead of the window: read on; behind it, or without a position:
    // start there.
    const bool ahead =
        cursor_ && !window_.empty() && window_.back().first < record_id;
    if (!ahead && !start_at(record_id, &failed)) {
      if (!failed) return Lookup::kMissing;
    }
    while (!failed && read_on(&failed)) {
      if (window_.back().first >= record_id) break;
    }
    bytes = in_window(record_id);
  }
  if (failed) {
    error_ = failure("lesen");
    return Lookup::kFailed;
  }
  if (bytes == nullptr) return Lookup::kMissing;
  return decode(*bytes, entry) ? Lookup::kFound : Lookup::kFailed;
}

bool RegisterTable::apply(const std::vector<Text<6>>& drops,
                          const std::vector<RegisterEntry>& puts) {
  if (drops.empty() && puts.empty()) return true;
  window_.clear();
  cursor_ = false;
  auto failed = [this] {
    error_ = failure("schreiben");
    return false;
  };
  if (file_.begin_change_group() != isam::kOk) return failed();
  for (const Text<6>& id : drops) {
    if (present_[record_id_number(id)] == 0) continue;
    std::string key(kEntryBytes, ' ');
    key.replace(1, 6, id.data(), 6);
    const isam::Status s = file_.remove(key.data());
    if (s != isam::kOk && s != isam::kNotFound) break;
  }
  for (const RegisterEntry& e : puts) {
    if (file_.status() != isam::kOk && file_.status() != isam::kNotFound) {
      break;
    }
    const std::string bytes = encode(e);
    const bool known = present_[record_id_number(e.record_id)] != 0;
    isam::Status s = known ? file_.rewrite(bytes.data(), kEntryBytes)
                           : file_.write(bytes.data(), kEntryBytes);
    // An entry dropped above, or one another run left: the other way.
    if (s == isam::kNotFound) s = file_.write(bytes.data(), kEntryBytes);
    if (s == isam::kDuplicate) file_.rewrite(bytes.data(), kEntryBytes);
  }
  const bool all_ok =
      file_.status() == isam::kOk || file_.status() == isam::kNotFound;
  if (!all_ok) {
    // Nothing of the group stays: closing rolls it back (and the register
    // is of no more use to this import).
    error_ = failure("schreiben");
    file_.close();
    return false;
  }
  if (file_.end_change_group() != isam::kOk) return failed();
  for (const Text<6>& id : drops) present_[record_id_number(id)] = 0;
  for (const RegisterEntry& e : puts)
    present_[record_id_number(e.record_id)] = 1;
  return true;
}

bool RegisterTable::save(std::string& error) {
  // Every group is durable at its end: closing gives the register back.
  if (file_.is_open() && file_.close() != isam::kOk) {
    error = failure("schreiben");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ImportRegister> open_register_table(const isam::Store& store) {
  return std::make_unique<RegisterTable>(store);
}

std::unique_ptr<ImportRegister> open_register(const std::string& folder) {
  const isam::Store store = directory::directory_store();
  if (store.in_database()) return open_register_table(store);
  return open_register_file(folder);
}

}  // namespace blz::transfer
