#include "transfer/import_plan.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

namespace blz::transfer {
namespace {

bool same_key(const directory::BankRecord& a, const directory::BankRecord& b) {
  return a.search_key() == b.search_key();
}

// One field of the three-way comparison: `mine` keeps a value the user
// changed since `base`, else takes `theirs`. Notes a field both changed.
template <typename F>
void merge_field(F directory::BankRecord::*field, const char* name,
                 const directory::BankRecord& base,
                 const directory::BankRecord& mine,
                 const directory::BankRecord& theirs,
                 directory::BankRecord& result, std::string& clashes) {
  if (mine.*field == base.*field) {
    result.*field = theirs.*field;
    return;
  }
  result.*field = mine.*field;
  if (!(theirs.*field == base.*field) && !(theirs.*field == mine.*field)) {
    if (!clashes.empty()) clashes += ", ";
    clashes += name;
  }
}

// The ranges of sort codes [low, high] of the sweeps over the edition: one
// for an edition whose sort codes follow one another, else ranges of at
// most `lines_per_sweep` lines (a sort code is never split).
std::vector<std::pair<std::uint32_t, std::uint32_t>> sweep_ranges(
    const EditionIndex& index, std::size_t lines_per_sweep) {
  constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();
  if (index.grouped) return {{0, kAll}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> codes(
      index.offices_per_code.begin(), index.offices_per_code.end());
  std::sort(codes.begin(), codes.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::size_t lines = 0;
  for (const auto& [code, count] : codes) {
    if (ranges.empty() || lines + count > lines_per_sweep) {
      ranges.push_back({code, code});
      lines = 0;
    }
    ranges.back().second = code;
    lines += count;
  }
  if (!ranges.empty()) {
    ranges.front().first = 0;
    ranges.back().second = kAll;
  }
  return ranges;
}

// The second pass over the edition: gathers the lines of each sort code,
// gives them key texts and decides what becomes of each. While the edition
// is checked (`sources` null, nothing registered) the lines are given to it
// as they come, a sort code's lines taken to end where another's begin.
class EditionPlanner {
 public:
  EditionPlanner(const ImportSources* sources, const DirectorySurvey& survey,
                 ImportPlan& plan)
      : sources_(sources), survey_(survey), plan_(plan) {}

  // Reads the edition once, taking the lines of the sort codes low..high.
  bool sweep(std::uint32_t low, std::uint32_t high, std::string& error) {
    low_ = low;
    high_ = high;
    std::string line_error;
    const bool read = sources_->edition.read_lines(
        sources_->index,
        [&](const EditionRecord& line, std::uint32_t) {
          return take(line, line_error);
        },
        error);
    if (!line_error.empty()) error = line_error;
    return read;
  }

  // The next line in file order while the edition is checked.
  bool take_in_order(const EditionRecord& line, std::string& error) {
    if (line.deleted()) return true;
    if (current_ != nullptr && line.code_value != current_code_ &&
        !end_in_order(error)) {
      return false;
    }
    current_code_ = line.code_value;
    current_ = &spare_;
    current_->push_back(line);
    return true;
  }
  // Decides the sort code whose lines were taken last.
  bool end_in_order(std::string& error) {
    if (current_ == nullptr) return true;
    const bool decided = decide_group(*current_, error);
    current_->clear();
    current_ = nullptr;
    return decided;
  }

  // Puts the changes and reports in file order.
  void finish() {
    std::sort(changes_.begin(), changes_.end());
    for (const auto& change : changes_) plan_.changes.push_back(change.second);
    std::stable_sort(
        reports_.begin(), reports_.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& report : reports_)
      plan_.reports.push_back(std::move(report.second));
  }

 private:
  using Lines = std::vector<EditionRecord>;

  bool take(const EditionRecord& line, std::string& error) {
    if (line.deleted()) return true;
    const std::uint32_t code = line.code_value;
    if (code < low_ || code > high_) return true;
    if (current_ == nullptr || code != current_code_) {
      current_code_ = code;
      current_count_ = sources_->index.offices_per_code.at(code);
      current_ = &pending_[code];
      if (current_->capacity() == 0) current_->swap(spare_);
    }
    current_->push_back(line);
    if (current_->size() < current_count_) return true;
    const bool decided = decide_group(*current_, error);
    // The lines' room is kept for the next sort code.
    spare_.swap(*current_);
    spare_.clear();
    pending_.erase(code);
    current_ = nullptr;
    return decided;
  }

  // Whether the import decides the key text of a line: new records and
  // records whose search key no user changed.
  bool import_decides_key(std::uint32_t id) const {
    const std::uint8_t state = survey_.state[id];
    if ((state & kRegistered) == 0) return true;
    return (state & kInDirectory) != 0 && (state & kOwnKey) == 0;
  }

  bool decide_group(const Lines& lines, std::string& error) {
    offices_.clear();
    for (const EditionRecord& line : lines) {
      if (import_decides_key(line.id_value)) {
        offices_.push_back(&line);
      }
    }
    if (!assigner_.assign(offices_, survey_.taken, rules_, plan_.key_rules,
                          error)) {
      return false;
    }
    for (std::size_t n = 0; n < offices_.size(); ++n) {
      plan_.actions[offices_[n]->id_value] =
          static_cast<std::uint8_t>(rules_[n] << 4);
    }
    for (const EditionRecord& line : lines) {
      if (!decide_line(line, error)) return false;
    }
    return true;
  }

  void set_action(std::uint32_t id, LineAction action) {
    plan_.actions[id] = static_cast<std::uint8_t>(
        (plan_.actions[id] & 0xF0) | static_cast<std::uint8_t>(action));
  }

  bool decide_line(const EditionRecord& line, std::string& error) {
    const std::uint32_t id = line.id_value;
    const std::uint8_t state = survey_.state[id];
    if ((state & kRegistered) == 0) {
      set_action(id, LineAction::kAdd);
      ++plan_.adds;
      return true;
    }
    if ((state & kInDirectory) == 0) {
      set_action(id, LineAction::kNotAddedAgain);
      ++plan_.not_added_again;
      return true;
    }
    Update update;
    if (!planned_update(*sources_, survey_, plan_, line, folds_, update)) {
      error = sources_->register_file.error();
      return false;
    }
    if (!update.clashes.empty()) {
      reports_.push_back(
          {line.line, describe(update.before) + ": von Hand ge\xc3\xa4ndert (" +
                          update.clashes +
                          "); die \xc3\x84nderung bleibt, die "
                          "Bundesbank-Fassung wurde nicht \xc3\xbc"
                          "bernommen."});
    }
    if (update.after.view() != update.before.view()) {
      set_action(id, LineAction::kChange);
      changes_.push_back({line.line, id});
      return true;
    }
    set_action(id, LineAction::kUnchanged);
    ++plan_.unchanged;
    if (update.theirs_changed || update.facts_changed) {
      plan_.register_puts.push_back(register_entry(line, update.theirs));
    }
    return true;
  }

  const ImportSources* sources_;
  const DirectorySurvey& survey_;
  ImportPlan& plan_;
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;

  // The lines of sort codes not yet complete; the one being read.
  std::unordered_map<std::uint32_t, Lines> pending_;
  std::uint32_t current_code_ = 0;
  std::size_t current_count_ = 0;  // its lines not marked "D"
  Lines* current_ = nullptr;
  Lines spare_;

  KeyTextAssigner assigner_;
  PlaceFolds folds_;
  std::vector<const EditionRecord*> offices_;
  std::vector<std::uint8_t> rules_;
  std::vector<std::pair<std::size_t, std::uint32_t>> changes_;  // line, id
  std::vector<std::pair<std::size_t, std::string>> reports_;    // by line
};

}  // namespace

void ImportPlan::clear() {
  actions.clear();
  changes.clear();
  register_puts.clear();
  reports.clear();
  lines = deleted_lines = 0;
  adds = unchanged = not_added_again = 0;
  key_rules.fill(0);
}

bool plan_import(const ImportSources& sources, const DirectorySurvey& survey,
                 ImportPlan& plan, std::string& error,
                 std::size_t lines_per_sweep) {
  plan.clear();
  plan.lines = sources.index.lines;
  plan.deleted_lines = sources.index.deleted_lines;

  EditionPlanner planner(&sources, survey, plan);
  for (const auto& [low, high] : sweep_ranges(sources.index, lines_per_sweep)) {
    if (!planner.sweep(low, high, error)) return false;
  }
  planner.finish();
  return true;
}

struct PlanWhileChecking::Planner {
  explicit Planner(ImportPlan& plan) : planner(nullptr, nobody, plan) {}
  DirectorySurvey nobody;  // nothing in the directory, nothing registered
  EditionPlanner planner;
};

PlanWhileChecking::PlanWhileChecking(ImportPlan& plan) : plan_(plan) {}
PlanWhileChecking::~PlanWhileChecking() = default;

void PlanWhileChecking::begin() {
  plan_.clear();
  planner_ = std::make_unique<Planner>(plan_);
  error_.clear();
}

void PlanWhileChecking::line(const EditionRecord& line) {
  if (error_.empty()) planner_->planner.take_in_order(line, error_);
}

PlanWhileChecking::Outcome PlanWhileChecking::finish(const EditionIndex& index,
                                                     std::string& error) {
  if (planner_ == nullptr || !index.grouped) return Outcome::kPlanAgain;
  if (error_.empty()) planner_->planner.end_in_order(error_);
  if (!error_.empty()) {
    error = error_;
    return Outcome::kFailed;
  }
  planner_->planner.finish();
  plan_.lines = index.lines;
  plan_.deleted_lines = index.deleted_lines;
  return Outcome::kPlanned;
}

directory::BankRecord edition_version(const EditionRecord& e,
                                      const Text<8>& number,
                                      const Text<29>& key_text) {
  directory::BankRecord r;
  r.record_number = number;
  r.sort_code = e.sort_code;
  r.key_text = key_text;
  r.short_text = e.short_name.view();
  r.long_text = e.name.view();
  r.extra_text = e.bic.view();
  r.short_code = e.postcode.view();
  // Stored as the bank file stores it: the search key folded.
  fold_record_search_key(r);
  return r;
}

directory::BankRecord planned_addition(const ImportPlan& plan,
                                       const EditionRecord& line,
                                       PlaceFolds& folds) {
  const int rule = plan.key_rule(line.id_value);
  return edition_version(line, Text<8>(), folds.key_text(line, rule));
}

bool planned_update(const ImportSources& sources, const DirectorySurvey& survey,
                    const ImportPlan& plan, const EditionRecord& line,
                    PlaceFolds& folds, Update& update) {
  const std::uint32_t id = line.id_value;
  RegisterEntry entry;
  if (sources.register_file.find(id, entry) != ImportRegister::Lookup::kFound) {
    return false;
  }
  const directory::BankRecord& base = entry.record;
  update.before =
      (survey.state[id] & kChangedByUser) != 0 ? survey.changed.at(id) : base;
  const directory::BankRecord& mine = update.before;
  const int rule = plan.key_rule(id);
  directory::BankRecord& theirs = update.theirs;
  theirs =
      edition_version(line, mine.record_number,
                      rule != 0 ? folds.key_text(line, rule) : base.key_text);
  // A search key the user changed stays the user's: the register keeps
  // the old one, so that it still differs next time.
  if (rule == 0) theirs.set_search_key(base.search_key());
  update.theirs_changed = theirs.view() != base.view();
  update.facts_changed = !entry.facts_known || !(entry.facts == line.facts);

  directory::BankRecord& after = update.after;
  after = mine;
  update.clashes.clear();
  if (same_key(mine, base)) {
    after.sort_code = theirs.sort_code;
    after.key_text = theirs.key_text;
  }
  std::string& clashes = update.clashes;
  merge_field(&directory::BankRecord::short_text, "Kurzbezeichnung", base, mine,
              theirs, after, clashes);
  merge_field(&directory::BankRecord::long_text, "Bezeichnung", base, mine,
              theirs, after, clashes);
  merge_field(&directory::BankRecord::extra_text, "BIC", base, mine, theirs,
              after, clashes);
  merge_field(&directory::BankRecord::short_code, "PLZ", base, mine, theirs,
              after, clashes);
  return true;
}

}  // namespace blz::transfer
