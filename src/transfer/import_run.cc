#include "transfer/import_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_file_messages.h"
#include "shared/cp437.h"
#include "shared/os_error_text.h"
#include "transfer/import_apply.h"
#include "transfer/import_edition.h"
#include "transfer/import_plan.h"
#include "transfer/import_progress.h"
#include "transfer/import_register.h"

namespace blz::transfer {
namespace {

constexpr const char* kUnchanged =
    "Nichts \xc3\xbc"
    "bernommen, das Verzeichnis ist unver\xc3\xa4ndert.";
constexpr int kPlanAttempts = 3;

// The importer tests every status itself: the bank file's own messages
// (meant for the message line) stay silent while it runs.
class SilentMessages : public directory::BankFileMessages {
 public:
  void ask_on_message_line(const Text<80>&, char) override {}
  void show_message(const Text<80>&) override {}
  void redraw_masks() override {}
};

// Puts back the bank file's path and messages, closing it, on every way out.
class BankFileSession {
 public:
  explicit BankFileSession(const std::string& folder)
      : old_path_(directory::bank_file_path()),
        old_messages_(&directory::bank_file_messages()) {
    directory::close_bank_file_quietly();
    directory::set_bank_file_messages(&silent_);
    directory::set_bank_file_path(folder.empty()         ? "blz.idd"
                                  : folder.back() == '/' ? folder + "blz.idd"
                                                         : folder + "/blz.idd");
  }
  ~BankFileSession() {
    directory::close_bank_file_quietly();
    directory::set_bank_file_path(old_path_);
    directory::set_bank_file_messages(old_messages_);
  }

 private:
  SilentMessages silent_;
  std::string old_path_;
  directory::BankFileMessages* old_messages_;
};

bool read_file(const std::string& file, std::string& bytes,
               std::string& error) {
  // A folder opens like a file and then reads as nothing at all.
  std::error_code kind_error;
  if (std::filesystem::is_directory(file, kind_error)) {
    error = shown_in_message(file) + ": " + os_error_text(EISDIR);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = shown_in_message(file) + ": " + os_error_text(errno);
    return false;
  }
  // In large blocks rather than character by character; what cannot be
  // read ends the text, as it always did.
  std::error_code size_error;
  const auto size = std::filesystem::file_size(file, size_error);
  bytes.clear();
  if (!size_error) bytes.reserve(static_cast<std::size_t>(size));
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
  }
  return true;
}

void line(std::ostream& out, const char* label, std::size_t n) {
  std::string text = std::string("  ") + label;
  // Labels hold umlauts as two bytes; pad by characters, not bytes.
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  out << text << std::string(chars < 44 ? 44 - chars : 1, ' ') << n << '\n';
}

void summary(std::ostream& out, const std::string& file, const Edition& e,
             const ImportPlan& plan, const ApplyResult& result) {
  out << "Import von " << shown_in_message(file) << " ("
      << (e.encoding == EditionEncoding::kUtf8 ? "UTF-8" : "ISO-8859-1")
      << ")\n";
  line(out, "Zeilen gelesen:", plan.lines);
  line(out, "neu angelegt:", result.added);
  line(out, "ge\xc3\xa4ndert:", result.changed);
  line(out, "gel\xc3\xb6scht:", result.deleted);
  line(out, "unver\xc3\xa4ndert behalten:", plan.unchanged);
  line(out, "von Hand angelegt, behalten:", plan.kept_by_hand);
  if (plan.kept_changed > 0) {
    line(out,
         "von Hand ge\xc3\xa4ndert, nicht gel\xc3\xb6scht:", plan.kept_changed);
  }
  if (plan.not_added_again > 0) {
    line(out, "von Hand gel\xc3\xb6scht, nicht wieder angelegt:",
         plan.not_added_again);
  }
  if (!result.skipped.empty()) {
    line(out, "nicht angelegt (Suchbegriff vergeben):", result.skipped.size());
  }
  out << "  Suchbegriff aus Ort: " << plan.key_rules[1]
      << ", Ort und PLZ: " << plan.key_rules[2]
      << ", Ort, PLZ und PAN: " << plan.key_rules[3]
      << ", Ort und Datensatznummer: " << plan.key_rules[4] << '\n';
  for (const std::string& r : plan.reports) out << "  " << r << '\n';
  for (const std::string& s : result.skipped) out << "  " << s << '\n';
}

}  // namespace

int run_import(const std::string& folder, const std::string& file,
               std::ostream& out, std::ostream& err,
               const ImportOptions& options) {
  const std::string prefix = "blzwahl import: ";
  std::string bytes;
  std::string error;
  Edition edition;
  if (!read_file(file, bytes, error)) {
    err << prefix << error << '\n';
    return kImportRefused;
  }
  if (!parse_edition(bytes, edition, error)) {
    err << prefix << shown_in_message(file) << ", " << error << '\n'
        << prefix << kUnchanged << '\n';
    return kImportRefused;
  }
  bytes.clear();
  bytes.shrink_to_fit();

  ImportRegister register_file(folder);
  if (!register_file.lock(error) || !register_file.load(error)) {
    err << prefix << error << '\n' << prefix << kUnchanged << '\n';
    return kImportRefused;
  }

  BankFileSession session(folder);
  directory::open_bank_file();
  if (directory::bank_file_read_only()) {
    // Opened for input only: this user may not change the directory.
    err << prefix << directory::bank_file_shown_path() << ": "
        << cp437_to_utf8(directory::kReadOnlyText) << '\n'
        << prefix << kUnchanged << '\n';
    return kImportRefused;
  }
  if (directory::bank_file_failed()) {
    err << prefix << directory::bank_file_error_text() << '\n'
        << prefix << kUnchanged << '\n';
    return kImportRefused;
  }

  // Plan, then lock what the plan touches; when another user changed one of
  // those records meanwhile, plan again from what the file holds now.
  ImportPlan plan;
  std::vector<directory::BankRecord> directory;
  for (int attempt = 1;; ++attempt) {
    if (!read_whole_directory(directory)) {
      err << prefix << directory::bank_file_error_text() << '\n'
          << prefix << kUnchanged << '\n';
      return kImportRefused;
    }
    if (!plan_import(edition, directory, register_file.entries(), plan,
                     error)) {
      err << prefix << shown_in_message(file) << ", " << error << '\n'
          << prefix << kUnchanged << '\n';
      return kImportRefused;
    }
    std::string what;
    LockOutcome outcome =
        lock_planned_records(plan, options.lock_wait_ms, what);
    if (outcome == LockOutcome::kLocked) break;
    if (outcome == LockOutcome::kMoved && attempt < kPlanAttempts) continue;
    if (outcome == LockOutcome::kBusy) {
      err << prefix << "Der Satz " << what
          << " ist von einem anderen Benutzer gesperrt.\n";
    } else if (outcome == LockOutcome::kMoved) {
      err << prefix << "Der Satz " << what
          << " wird gerade von anderen Benutzern ge\xc3\xa4ndert.\n";
    } else {
      err << prefix << "Der Satz " << what
          << " l\xc3\xa4sst sich nicht lesen.\n";
    }
    err << prefix << kUnchanged << " Bitte sp\xc3\xa4ter wiederholen.\n";
    return kImportRefused;
  }

  ApplyResult result;
  {
    ImportProgress progress(
        options.progress ? &err : nullptr,
        plan.deletes.size() + plan.changes.size() + plan.adds.size());
    result = apply_plan(plan, register_file, progress);
  }
  if (!register_file.save(error) && !result.failed) {
    result.failed = true;
    result.error = error;
  }
  summary(out, file, edition, plan, result);
  if (result.failed) {
    err << prefix << "Abgebrochen: " << result.error << ".\n"
        << prefix
        << "Das Verzeichnis ist erst teilweise aktualisiert; der Import "
           "kann wiederholt werden und setzt dort fort.\n";
    return kImportBroken;
  }
  return kImportDone;
}

int run_import(const std::string& folder, const std::string& file,
               std::ostream& out, std::ostream& err) {
  ImportOptions options;
  options.progress = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  return run_import(folder, file, out, err, options);
}

}  // namespace blz::transfer
