// The import register as the indexed file "blz.bbk" in the directory's
// database: one record per Datensatznummer, 162 bytes: the state (1), the
// Datensatznummer (6, the prime key) and the record as the import wrote it
// (155).
//
// lock() opens it exclusively, creating it when missing (another import
// holding it gives "9D"), and it stays open until save(). apply() is one
// change group, its changes sent together: all of it, or nothing.
//
// Memory stays bounded: a byte per Datensatznummer says which have an
// entry, and find() reads the entries in blocks of neighbouring numbers (a
// few round trips each, the records read ahead), of which the last few
// dozen are kept: the import asks in roughly rising order, mostly of
// numbers close together.
#include <algorithm>
#include <list>
#include <utility>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "directory/bankfile/directory_store.h"
#include "platform/isam/indexed_file.h"
#include "shared/digits.h"
#include "transfer/import_register.h"
#include "transfer/record_ids.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kEntryBytes = 1 + 6 + directory::kBankRecordLength;
constexpr const char* kName = "blz.bbk";
// find()'s blocks: so many numbers each, so many blocks kept.
constexpr std::uint32_t kBlockIds = 1024;
constexpr std::size_t kBlocksKept = 64;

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
  // The entries whose numbers lie in [first, first + kBlockIds), in order.
  struct Block {
    std::uint32_t first = 0;
    std::vector<std::pair<std::uint32_t, std::string>> entries;
  };

  // The German sentence for the file's last status, `doing` being what
  // failed ("lesen", "schreiben").
  std::string failure(const char* doing) const;
  // Positions the file at the first entry from `record_id` on; false at the
  // end or on a failure (`*failed`).
  bool start_at(std::uint32_t record_id, bool* failed);
  // The next entry in key order; false at the end or on a failure.
  bool read_on(std::string* bytes, bool* failed);
  // The block holding `record_id`, read when it is not kept; nullptr on a
  // failure.
  const Block* block_of(std::uint32_t record_id);

  isam::IndexedFile file_;
  IdTable<std::uint8_t> present_;  // 1: the number has an entry
  std::list<Block> blocks_;        // the one used last first
  std::string error_;
};

std::string RegisterTable::failure(const char* doing) const {
  const isam::Status& s = file_.status();
  std::string text = "Das Register des Imports (" + std::string(kName) +
                     " in der Datenbank) l\xc3\xa4sst sich nicht " + doing +
                     ": " + std::string(isam::status_meaning(s)) + " (Status " +
                     s.str() + ")";
  if (!file_.failure_text().empty()) text += ": " + file_.failure_text();
  // A server's text may end in its own full stop or question mark.
  if (text.back() != '.' && text.back() != '?' && text.back() != '!') {
    text += '.';
  }
  return text;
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
  blocks_.clear();
  return for_each([](const RegisterEntry&) {}, error);
}

bool RegisterTable::start_at(std::uint32_t record_id, bool* failed) {
  std::string key(kEntryBytes, ' ');
  key.replace(1, 6, record_id_text(record_id).data(), 6);
  const isam::Status s = file_.start(
      isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual, key.data());
  *failed = s != isam::kOk && s != isam::kNotFound;
  return s == isam::kOk;
}

bool RegisterTable::read_on(std::string* bytes, bool* failed) {
  bytes->assign(kEntryBytes, ' ');
  const isam::Status s = file_.read_next(bytes->data());
  *failed = s != isam::kOk && s != isam::kAtEnd;
  return s == isam::kOk;
}

const RegisterTable::Block* RegisterTable::block_of(std::uint32_t record_id) {
  const std::uint32_t first = record_id - record_id % kBlockIds;
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->first != first) continue;
    blocks_.splice(blocks_.begin(), blocks_, it);
    return &blocks_.front();
  }
  Block block;
  block.first = first;
  bool failed = false;
  std::string bytes;
  if (start_at(first, &failed)) {
    while (read_on(&bytes, &failed)) {
      RegisterEntry e;
      if (!decode(bytes, e)) {
        failed = true;
        break;
      }
      const std::uint32_t id = record_id_number(e.record_id);
      if (id >= first + kBlockIds) break;
      block.entries.emplace_back(id, bytes);
    }
  }
  if (failed) return nullptr;
  if (blocks_.size() == kBlocksKept) blocks_.pop_back();
  blocks_.push_front(std::move(block));
  return &blocks_.front();
}

bool RegisterTable::for_each(
    const std::function<void(const RegisterEntry&)>& visit,
    std::string& error) {
  bool failed = false;
  std::string bytes;
  if (start_at(0, &failed)) {
    while (read_on(&bytes, &failed)) {
      RegisterEntry e;
      if (!decode(bytes, e)) {
        failed = true;
        break;
      }
      present_[record_id_number(e.record_id)] = 1;
      visit(e);
    }
  }
  if (failed) error = failure("lesen");
  return !failed;
}

ImportRegister::Lookup RegisterTable::find(std::uint32_t record_id,
                                           RegisterEntry& entry) {
  if (present_[record_id] == 0) return Lookup::kMissing;
  const Block* block = block_of(record_id);
  if (block == nullptr) {
    error_ = failure("lesen");
    return Lookup::kFailed;
  }
  auto it = std::lower_bound(
      block->entries.begin(), block->entries.end(), record_id,
      [](const auto& e, std::uint32_t id) { return e.first < id; });
  if (it == block->entries.end() || it->first != record_id) {
    return Lookup::kMissing;
  }
  if (!decode(it->second, entry)) {
    error_ = "Das Register des Imports (" + std::string(kName) +
             " in der Datenbank) enth\xc3\xa4lt einen besch\xc3\xa4"
             "digten Eintrag.";
    return Lookup::kFailed;
  }
  return Lookup::kFound;
}

bool RegisterTable::apply(const std::vector<Text<6>>& drops,
                          const std::vector<RegisterEntry>& puts) {
  if (drops.empty() && puts.empty()) return true;
  blocks_.clear();
  using Kind = isam::IndexedFile::ChangeKind;
  // All in one change group, sent together: the drops, then each put as a
  // rewrite of an entry there is or a write of a new one.
  std::vector<std::string> bytes;
  bytes.reserve(drops.size() + puts.size());
  std::vector<isam::IndexedFile::Change> changes;
  for (const Text<6>& id : drops) {
    if (present_[record_id_number(id)] == 0) continue;
    bytes.emplace_back(kEntryBytes, ' ');
    bytes.back().replace(1, 6, id.data(), 6);
    changes.push_back({Kind::kRemove, bytes.back().data(), kEntryBytes});
  }
  const std::size_t first_put = changes.size();
  for (const RegisterEntry& e : puts) {
    bytes.push_back(encode(e));
    const bool known = present_[record_id_number(e.record_id)] != 0;
    changes.push_back({known ? Kind::kRewrite : Kind::kWrite,
                       bytes.back().data(), kEntryBytes});
  }
  if (file_.begin_change_group() != isam::kOk) {
    error_ = failure("schreiben");
    return false;
  }
  std::vector<isam::Status> statuses;
  file_.change_each(changes, &statuses);
  // A put that met an entry dropped above, or one another run left: the
  // other way.
  std::vector<isam::IndexedFile::Change> again;
  bool ok = true;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const isam::Status& s = statuses[i];
    if (s == isam::kOk || (i < first_put && s == isam::kNotFound)) continue;
    if (i >= first_put && (s == isam::kNotFound || s == isam::kDuplicate)) {
      again.push_back(changes[i]);
      again.back().kind = s == isam::kNotFound ? Kind::kWrite : Kind::kRewrite;
      continue;
    }
    ok = false;
  }
  if (ok && !again.empty()) {
    file_.change_each(again, &statuses);
    for (const isam::Status& s : statuses) ok = ok && s == isam::kOk;
  }
  if (!ok) {
    // Nothing of the group stays: closing rolls it back (and the register
    // is of no more use to this import).
    error_ = failure("schreiben");
    file_.close();
    return false;
  }
  if (file_.end_change_group() != isam::kOk) {
    error_ = failure("schreiben");
    return false;
  }
  for (const Text<6>& id : drops) present_[record_id_number(id)] = 0;
  for (const RegisterEntry& e : puts) {
    present_[record_id_number(e.record_id)] = 1;
  }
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
