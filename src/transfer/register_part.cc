// The import register as the part "register" of the bank file: one record
// per Datensatznummer, 194 bytes:
//
//   0        the state ('I' imported, 'X' deleted by hand)
//   1-6      the Datensatznummer: the prime key
//   7-14     the Bundesbank's sort code of the entry's line, and
//   15-20    the Datensatznummer again: together the alternate key, so
//            that the entries of a sort code are found by a keyed read
//            (bank_facts.h)
//   21-175   the bank record as the import wrote it
//   176      'B' when the Bundesbank's facts follow, ' ' when they are not
//            known (an entry moved over from a register of layout 1)
//   177-178  the check-digit method, 179 the deletion mark, 180-187 the
//            successor, 188-193 the IBAN rule
//
// apply() makes its changes in the bank file's open change group, sent
// together. Memory stays bounded: a byte per Datensatznummer says which
// have an entry, and find() reads the entries in blocks of neighbouring
// numbers, of which the last few dozen are kept: the import asks in roughly
// rising order, mostly of numbers close together.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>
#include <utility>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_record.h"
#include "platform/isam/file_refusal.h"
#include "shared/cp437.h"
#include "shared/digits.h"
#include "shared/os_error_text.h"
#include "transfer/import_register.h"
#include "transfer/record_ids.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kRecordAt = 21;
constexpr std::size_t kFactsAt = kRecordAt + directory::kBankRecordLength;
constexpr std::size_t kEntryBytes = kFactsAt + 1 + 2 + 1 + 8 + 6;
constexpr char kFactsGiven = 'B';
// find()'s blocks: so many numbers each, so many blocks kept.
constexpr std::uint32_t kBlockIds = 1024;
constexpr std::size_t kBlocksKept = 64;

std::string encode(const RegisterEntry& e) {
  std::string bytes(kEntryBytes, ' ');
  bytes[0] = static_cast<char>(e.state);
  bytes.replace(1, 6, e.record_id.data(), 6);
  const Text<8>& code = e.facts_known ? e.facts.sort_code : e.record.sort_code;
  bytes.replace(7, 8, code.data(), 8);
  bytes.replace(15, 6, e.record_id.data(), 6);
  bytes.replace(kRecordAt, directory::kBankRecordLength, e.record.bytes(),
                directory::kBankRecordLength);
  if (e.facts_known) {
    char* f = bytes.data() + kFactsAt;
    f[0] = kFactsGiven;
    std::memcpy(f + 1, e.facts.method.data(), 2);
    f[3] = e.facts.deletion;
    std::memcpy(f + 4, e.facts.successor.data(), 8);
    std::memcpy(f + 12, e.facts.iban_rule.data(), 6);
  }
  return bytes;
}

bool decode(std::string_view in, RegisterEntry& e) {  // see above
  if (in.size() != kEntryBytes) return false;
  const auto state = static_cast<RegisterState>(in[0]);
  if ((state != RegisterState::kImported &&
       state != RegisterState::kDeletedByHand) ||
      !all_digits(in.data() + 1, 6)) {
    return false;
  }
  e.state = state;
  e.record_id = in.substr(1, 6);
  std::copy_n(in.data() + kRecordAt, directory::kBankRecordLength,
              e.record.bytes());
  const char* f = in.data() + kFactsAt;
  e.facts_known = f[0] == kFactsGiven;
  e.facts = BankFacts{};
  e.facts.sort_code = in.substr(7, 8);
  if (e.facts_known) {
    e.facts.method = std::string_view(f + 1, 2);
    e.facts.deletion = f[3];
    e.facts.successor = std::string_view(f + 4, 8);
    e.facts.iban_rule = std::string_view(f + 12, 6);
  }
  return true;
}

class RegisterPart final : public ImportRegister {
 public:
  explicit RegisterPart(isam::IndexedFile& bank)
      : file_(bank, kRegisterPart, register_description()) {}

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

// The bank file that holds the register, as messages show it.
std::string shown_bank_file(const isam::IndexedFile& part) {
  if (!part.store().keeps_files_beside_path()) return "blz.idd (in der Datenbank)";
  return shown_in_message(
      std::filesystem::absolute(part.path()).lexically_normal().string());
}

std::string RegisterPart::failure(const char* doing) const {
  const isam::Status& s = file_.status();
  std::string text = "Das Register des Imports in " + shown_bank_file(file_) +
                     " l\xc3\xa4sst sich nicht " + doing + ": " +
                     file_.failure_meaning() + " (Status " + s.str() + ")";
  if (!file_.failure_text().empty()) {
    text += ": " + shown_in_message(file_.failure_text());
  }
  // A server's text may end in its own full stop or question mark.
  if (text.back() != '.' && text.back() != '?' && text.back() != '!') {
    text += '.';
  }
  return text;
}

bool RegisterPart::load(std::string& error) {
  present_.clear();
  blocks_.clear();
  if (!file_.is_open() &&
      file_.open(isam::OpenMode::kInputOutput) != isam::kOk) {
    error = failure(
        "\xc3\xb6"
        "ffnen");
    return false;
  }
  return for_each([](const RegisterEntry&) {}, error);
}

bool RegisterPart::start_at(std::uint32_t record_id, bool* failed) {
  std::string key(kEntryBytes, ' ');
  key.replace(1, 6, record_id_text(record_id).data(), 6);
  const isam::Status s = file_.start(
      isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual, key.data());
  *failed = s != isam::kOk && s != isam::kNotFound;
  return s == isam::kOk;
}

bool RegisterPart::read_on(std::string* bytes, bool* failed) {
  bytes->assign(kEntryBytes, ' ');
  const isam::Status s = file_.read_next(bytes->data());
  *failed = s != isam::kOk && s != isam::kAtEnd;
  return s == isam::kOk;
}

const RegisterPart::Block* RegisterPart::block_of(std::uint32_t record_id) {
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

bool RegisterPart::for_each(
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

ImportRegister::Lookup RegisterPart::find(std::uint32_t record_id,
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
    error_ = "Das Register des Imports in " + shown_bank_file(file_) +
             " enth\xc3\xa4lt einen besch\xc3\xa4"
             "digten Eintrag.";
    return Lookup::kFailed;
  }
  return Lookup::kFound;
}

// Above the complexity limit on purpose: the register's drops and entries in
// one change group, each with its failure.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool RegisterPart::apply(const std::vector<Text<6>>& drops,
                         const std::vector<RegisterEntry>& puts) {
  if (drops.empty() && puts.empty()) return true;
  blocks_.clear();
  using Kind = isam::IndexedFile::ChangeKind;
  // Sent together, in the bank file's group: the drops, then each put as a
  // rewrite of an entry there is or a write of a new one.
  std::vector<std::string> bytes;
  bytes.reserve(drops.size() + puts.size());
  std::vector<isam::IndexedFile::Change> changes;
  changes.reserve(drops.size() + puts.size());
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
  std::vector<isam::Status> statuses;
  file_.change_each(changes, &statuses);
  // A put that met an entry dropped above: the other way.
  std::vector<isam::IndexedFile::Change> again;
  bool ok = statuses.size() == changes.size();
  for (std::size_t i = 0; ok && i < changes.size(); ++i) {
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
    error_ = failure("schreiben");
    return false;
  }
  for (const Text<6>& id : drops) present_[record_id_number(id)] = 0;
  for (const RegisterEntry& e : puts) {
    present_[record_id_number(e.record_id)] = 1;
  }
  return true;
}

bool RegisterPart::save(std::string& error) {
  // Every change went with a group of the bank file; closing lets go.
  (void)error;
  if (file_.is_open()) file_.close();
  return true;
}

std::string link_refused(const std::string& path) {
  return "Die Datei " + shown_in_message(path) +
         " ist ein symbolischer Verweis und wird nicht ge\xc3\xb6"
         "ffnet.";
}

}  // namespace

isam::FileDescription register_description() {
  return isam::FileDescription{kEntryBytes, kEntryBytes, isam::KeySpec{1, 6},
                               isam::KeySpec{7, 14}};
}

bool decode_register_entry(std::string_view bytes, RegisterEntry& entry) {
  return decode(bytes, entry);
}

std::string register_key_of_sort_code(std::string_view sort_code) {
  std::string key(kEntryBytes, ' ');
  key.replace(7, 8, sort_code.substr(0, 8));
  key.replace(15, 6, "000000");
  return key;
}

RegisterEntry register_entry(const EditionRecord& line,
                             const directory::BankRecord& record) {
  RegisterEntry e;
  e.state = RegisterState::kImported;
  e.record_id = line.record_id;
  e.record = record;
  e.facts_known = true;
  e.facts = line.facts;
  return e;
}

std::unique_ptr<ImportRegister> open_register(isam::IndexedFile& bank) {
  return std::make_unique<RegisterPart>(bank);
}

ImportLock::~ImportLock() { release(); }

// Above the complexity limit on purpose: the lock as a part in the database or
// as a lock file in the folder, each refusal in its words.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool ImportLock::take(const std::string& folder, isam::IndexedFile* bank,
                      std::string& error) {
  release();
  held_by_other_ = false;
  if (bank != nullptr && !bank->store().keeps_files_beside_path()) {
    part_ = std::make_unique<isam::IndexedFile>(
        *bank, "import", isam::FileDescription{1, 1, isam::KeySpec{0, 1},
                                              std::nullopt});
    // Made once (an empty part), then held alone while an import runs.
    isam::Status s = part_->open_or_create();
    if (s == isam::kOk) {
      part_->close();
      s = part_->open(isam::OpenMode::kInputOutput, isam::Sharing::kExclusive);
    }
    if (s == isam::kOk) return true;
    held_by_other_ = s == isam::kLocked;
    error = s == isam::kLocked
                ? "In dieser Datenbank l\xc3\xa4uft schon ein Import."
                : "Die Sperre des Imports in " +
                      directory::bank_file_shown_path() +
                      " l\xc3\xa4sst sich nicht setzen: " +
                      part_->failure_meaning() + " (Status " + s.str() + ")" +
                      (part_->failure_text().empty()
                           ? std::string()
                           : ": " + part_->failure_text()) +
                      ".";
    part_.reset();
    return false;
  }
  path_ = folder.empty()         ? "blz.bbk.lck"
          : folder.back() == '/' ? folder + "blz.bbk.lck"
                                 : folder + "/blz.bbk.lck";
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Without waiting: a FIFO planted under the name would block the open.
    fd_ = ::open(path_.c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error = errno == ELOOP ? link_refused(path_)
                             : "Die Sperrdatei " + shown_in_message(path_) +
                                   " l\xc3\xa4sst sich nicht anlegen: " +
                                   os_error_text(errno) + ".";
      return false;
    }
    // No FIFO, folder or second name of someone else's file.
    if (struct stat st {}; ::fstat(fd_, &st) == 0) {
      if (const isam::Refusal r = isam::refusal_of(st, true);
          r != isam::Refusal::kNone) {
        error = "Die Datei " + shown_in_message(path_) + ": " +
                isam::refusal_text(path_, r) + ".";
        ::close(fd_);
        fd_ = -1;
        return false;
      }
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
      held_by_other_ = true;
      error = "In diesem Verzeichnis l\xc3\xa4uft schon ein Import.";
      return false;
    }
    // Still the file under that name: one another import removed as it
    // ended (while it held it) is nobody's lock any more.
    struct stat held {}, named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return true;
    }
    ::close(fd_);
    fd_ = -1;
  }
  error = "Die Sperrdatei " + shown_in_message(path_) +
          " wird immer wieder ersetzt.";
  return false;
}

void ImportLock::release(bool remove_file) {
  if (part_ != nullptr) {
    part_->close();
    part_.reset();
  }
  if (fd_ >= 0) {
    if (remove_file) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace blz::transfer
