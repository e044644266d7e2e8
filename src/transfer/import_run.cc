#include "transfer/import_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_file_messages.h"
#include "directory/bankfile/directory_store.h"
#include "shared/cp437.h"
#include "transfer/directory_layout.h"
#include "transfer/import_apply.h"
#include "transfer/import_edition.h"
#include "transfer/import_plan.h"
#include "transfer/import_progress.h"
#include "transfer/import_register.h"
#include "transfer/import_survey.h"

namespace blz::transfer {
namespace {

constexpr const char* kPrefix = "blzwahl import: ";
constexpr const char* kUnchanged =
    "Nichts \xc3\xbc"
    "bernommen, das Verzeichnis ist unver\xc3\xa4ndert.";
constexpr const char* kPartly =
    "Das Verzeichnis ist erst teilweise aktualisiert; der Import kann "
    "wiederholt werden und setzt dort fort.";
constexpr int kPlanAttempts = 3;

// Puts back the bank file's path and messages, closing it, on every way out.
// The importer tests every status itself: the bank file's own messages
// (meant for the message line) stay silent while it runs.
class BankFileSession {
 public:
  explicit BankFileSession(const std::string& folder)
      : old_path_(directory::bank_file_path()),
        silent_(directory::silent_bank_file_messages()) {
    directory::close_bank_file_quietly();
    directory::set_bank_file_path(folder.empty()         ? "blz.idd"
                                  : folder.back() == '/' ? folder + "blz.idd"
                                                         : folder + "/blz.idd");
  }
  ~BankFileSession() {
    directory::close_bank_file_quietly();
    directory::set_bank_file_path(old_path_);
  }

 private:
  std::string old_path_;
  directory::ScopedBankFileMessages silent_;
};

void line(std::ostream& out, const char* label, std::size_t n) {
  std::string text = std::string("  ") + label;
  // Labels hold umlauts as two bytes; pad by characters, not bytes.
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  out << text << std::string(chars < 44 ? 44 - chars : 1, ' ') << n << '\n';
}

void summary(std::ostream& out, const std::string& file,
             const EditionIndex& edition, const DirectorySurvey& survey,
             const ImportPlan& plan, const ApplyResult& result,
             const LayoutUpgrade& upgrade) {
  out << "Import von " << shown_in_message(file) << " ("
      << (edition.encoding == EditionEncoding::kUtf8 ? "UTF-8" : "ISO-8859-1")
      << ")\n";
  if (!upgrade.moved_from.empty()) {
    out << "  Register aus " << upgrade.moved_from << " in blz.idd "
        << "\xc3\xbc"
           "bernommen: "
        << upgrade.entries_moved << " Eintr\xc3\xa4ge\n";
  }
  line(out, "Zeilen gelesen:", plan.lines);
  // The lines the edition marks deleted are never taken in.
  if (plan.deleted_lines > 0) {
    line(out, "als gel\xc3\xb6scht gekennzeichnet (D), nicht \xc3\xbc"
              "bernommen:",
         plan.deleted_lines);
  }
  line(out, "neu angelegt:", result.added);
  line(out, "ge\xc3\xa4ndert:", result.changed);
  line(out, "gel\xc3\xb6scht:", result.deleted);
  line(out, "unver\xc3\xa4ndert behalten:", plan.unchanged);
  line(out, "von Hand angelegt, behalten:", survey.kept_by_hand);
  if (survey.kept_changed > 0) {
    line(out, "von Hand ge\xc3\xa4ndert, nicht gel\xc3\xb6scht:",
         survey.kept_changed);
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
  for (const std::string& r : survey.reports) out << "  " << r << '\n';
  for (const std::string& r : plan.reports) out << "  " << r << '\n';
  for (const std::string& s : result.skipped) out << "  " << s << '\n';
}

// A sentence about a line of the edition names the file first.
std::string located(const std::string& file, const std::string& error) {
  return error.rfind("Zeile ", 0) == 0 ? shown_in_message(file) + ", " + error
                                       : error;
}

void refuse(std::ostream& err, const std::string& message) {
  err << kPrefix << message << '\n' << kPrefix << kUnchanged << '\n';
}

// Whether `folder` holds neither a directory nor a register with entries:
// then the import may be planned while the edition is checked. (Looked at
// again once the register is taken, see plan_and_lock.)
bool looks_fresh(const std::string& folder) {
  const std::string prefix = folder.empty()         ? ""
                             : folder.back() == '/' ? folder
                                                    : folder + "/";
  struct stat st;
  if (::stat((prefix + "blz.idd").c_str(), &st) == 0) return false;
  return ::stat((prefix + "blz.bbk").c_str(), &st) != 0 ||
         st.st_size <= 8;  // no entry after the file's first line
}

// Plans, then locks what the plan touches; when another user changed one
// of those records meanwhile, plans again from what the file holds now.
// `early` (if given) planned while the edition was checked; its plan is
// taken when the survey finds nothing in the directory or the register.
// False, with the messages on `err`, when the import cannot go on.
bool plan_and_lock(const ImportSources& sources, DirectorySurvey& survey,
                   ImportPlan& plan, PlanWhileChecking* early,
                   const ImportOptions& options, std::ostream& err) {
  const std::string& file = sources.edition.path();
  for (int attempt = 1;; ++attempt) {
    std::string error;
    if (!survey_directory(sources, survey, error)) {
      refuse(err, error);
      return false;
    }
    auto outcome = PlanWhileChecking::Outcome::kPlanAgain;
    if (early != nullptr && attempt == 1 && survey.empty()) {
      outcome = early->finish(sources.index, error);
    }
    if (outcome == PlanWhileChecking::Outcome::kPlanAgain &&
        !plan_import(sources, survey, plan, error, options.lines_per_sweep)) {
      outcome = PlanWhileChecking::Outcome::kFailed;
    }
    if (outcome == PlanWhileChecking::Outcome::kFailed) {
      refuse(err, located(file, error));
      return false;
    }
    std::string message;
    const LockOutcome locked = lock_planned_records(
        sources, survey, plan, options.lock_wait_ms, message);
    if (locked == LockOutcome::kLocked) return true;
    if (locked == LockOutcome::kMoved && attempt < kPlanAttempts) continue;
    err << kPrefix << message << '\n'
        << kPrefix << kUnchanged << " Bitte sp\xc3\xa4ter wiederholen.\n";
    return false;
  }
}

// While an import runs, a file size limit (ulimit -f) makes a write fail
// with EFBIG, which is told, instead of ending the program without a word.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &old_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

// What an import into a folder without a directory made, taken away again
// when it ends without having committed anything: the folder is left as
// it was found.
class MadeHere {
 public:
  explicit MadeHere(const std::string& folder) {
    if (!directory::directory_store().keeps_files_beside_path()) return;
    struct stat st;
    bank_ = ::lstat(in_folder(folder, "blz.idd").c_str(), &st) != 0 &&
            errno == ENOENT;
    lock_ = ::lstat(in_folder(folder, "blz.bbk.lck").c_str(), &st) != 0 &&
            errno == ENOENT;
  }
  // Takes away the bank file when it holds nothing (the bank file's
  // session is open or closed), then the lock's file, under the lock.
  void undo(ImportLock& lock) {
    if (bank_) {
      directory::close_bank_file_quietly();
      isam::IndexedFile f(directory::bank_file_path(),
                          directory::bank_file_description());
      if (f.open(isam::OpenMode::kInputOutput, isam::Sharing::kExclusive) ==
          isam::kOk) {
        f.remove_if_empty();
      }
    }
    lock.release(lock_);
  }

 private:
  static std::string in_folder(const std::string& folder, const char* name) {
    return folder.empty()         ? name
           : folder.back() == '/' ? folder + name
                                  : folder + "/" + name;
  }
  bool bank_ = false;
  bool lock_ = false;
};

}  // namespace

// Above the size limit on purpose: the import's steps in order, each with its
// refusal, as the import is described.
// NOLINTNEXTLINE(readability-function-size)
int run_import(const std::string& folder, const std::string& file,
               std::ostream& out, std::ostream& err,
               const ImportOptions& options) {
  FileSizeSignalIgnored file_size_told;
  std::string error;
  EditionFile edition;
  if (!edition.open(file, error)) {
    refuse(err, error);
    return kImportRefused;
  }
  EditionIndex index;
  ImportPlan plan;
  std::unique_ptr<PlanWhileChecking> early;
  if (looks_fresh(folder)) early = std::make_unique<PlanWhileChecking>(plan);
  if (!edition.check(index, error, early.get())) {
    refuse(err, located(file, error));
    return kImportRefused;
  }

  MadeHere made_here(folder);
  ImportLock lock;
  // In a folder the lock comes first: nothing is made while another
  // import runs.
  const bool in_folder =
      directory::directory_store().keeps_files_beside_path();
  if (in_folder && !lock.take(folder, nullptr, error)) {
    refuse(err, error);
    if (!lock.held_by_other()) made_here.undo(lock);
    return kImportRefused;
  }
  BankFileSession session(folder);
  // Every way out before the first commit leaves the folder as it was.
  auto refused = [&](const std::string& message) {
    refuse(err, message);
    made_here.undo(lock);
    return kImportRefused;
  };
  directory::open_bank_file();
  if (directory::bank_file_read_only()) {
    // Opened for input only: this user may not change the directory.
    return refused(directory::bank_file_shown_path() + ": " +
                   cp437_to_utf8(directory::bank_file_read_only_text()));
  }
  if (directory::bank_file_failed()) {
    return refused(directory::bank_file_error_text());
  }
  isam::IndexedFile& bank = *directory::bank_indexed_file();
  if (!in_folder && !lock.take(folder, &bank, error)) {
    refuse(err, error);
    return kImportRefused;
  }
  // Nothing is written into a damaged file.
  directory::check_bank_file();
  if (directory::bank_file_failed()) {
    return refused(directory::bank_file_error_text());
  }
  LayoutUpgrade upgrade;
  if (!upgrade_layout(bank, folder, upgrade, error)) return refused(error);
  std::unique_ptr<ImportRegister> register_file = open_register(bank);
  if (!register_file->load(error)) return refused(error);

  const ImportSources sources{edition, index, *register_file};
  DirectorySurvey survey;
  if (!plan_and_lock(sources, survey, plan, early.get(), options, err)) {
    made_here.undo(lock);
    return kImportRefused;
  }

  ApplyResult result;
  {
    ImportProgress progress(options.progress ? &err : nullptr,
                            apply_steps(survey, plan));
    result = apply_plan(sources, survey, plan, progress);
  }
  if (!register_file->save(error) && !result.failed) {
    result.failed = true;
    if (error.ends_with('.')) error.pop_back();  // the message adds its own
    result.error = error;
  }
  register_file.reset();
  summary(out, file, index, survey, plan, result, upgrade);
  if (result.failed) {
    err << kPrefix << "Abgebrochen: " << result.error << ".\n";
    if (result.committed_batches == 0) {
      err << kPrefix << kUnchanged
          << " Der Import kann wiederholt werden.\n";
      made_here.undo(lock);
      return kImportRefused;
    }
    err << kPrefix << kPartly << '\n';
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
