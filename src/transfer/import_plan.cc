#include "transfer/import_plan.h"

#include <unordered_map>
#include <unordered_set>

#include "shared/cp437.h"

namespace blz::transfer {
namespace {

// The edition's version of a record (key text given separately).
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

std::string describe(const directory::BankRecord& r) {
  return cp437_to_utf8(r.sort_code.view()) + " " +
         cp437_to_utf8(r.key_text.trimmed());
}

}  // namespace

bool plan_import(const Edition& edition,
                 const std::vector<directory::BankRecord>& directory,
                 const std::map<std::string, RegisterEntry>& register_entries,
                 ImportPlan& plan, std::string& error) {
  plan = ImportPlan{};
  plan.lines = edition.records.size();
  auto index_of = [&](const EditionRecord& e) {
    return static_cast<std::size_t>(&e - edition.records.data());
  };

  std::unordered_map<std::string, const directory::BankRecord*> by_number;
  by_number.reserve(directory.size());
  for (const directory::BankRecord& r : directory)
    by_number[r.record_number.str()] = &r;

  // The edition's records by Datensatznummer.
  std::unordered_map<std::string, const EditionRecord*> wanted;
  wanted.reserve(edition.records.size());
  for (const EditionRecord& e : edition.records) {
    if (e.deleted()) {
      ++plan.deleted_lines;
    } else {
      wanted[e.record_id.str()] = &e;
    }
  }

  // Keys that stay as they are: records added by hand, records whose search
  // key a user changed, and user-changed records the edition dropped.
  std::unordered_set<std::string> taken;
  std::unordered_set<std::string> registered_numbers;
  for (const auto& [id, entry] : register_entries) {
    if (entry.state == RegisterState::kImported) {
      registered_numbers.insert(entry.record.record_number.str());
    }
  }
  for (const directory::BankRecord& r : directory) {
    if (!registered_numbers.contains(r.record_number.str())) {
      taken.insert(std::string(r.search_key()));
      ++plan.kept_by_hand;
    }
  }

  // Registered records: still wanted (merge later), dropped by the edition
  // (delete or keep), or deleted by hand. Kept by the edition record's
  // place in the edition; entry null: not registered.
  struct Matched {
    const EditionRecord* edition = nullptr;
    const RegisterEntry* entry = nullptr;
    const directory::BankRecord* mine = nullptr;  // null when a user deleted it
  };
  std::vector<Matched> matched(edition.records.size());
  for (const auto& [id, entry] : register_entries) {
    auto w = wanted.find(id);
    const directory::BankRecord* mine = nullptr;
    if (entry.state == RegisterState::kImported) {
      auto d = by_number.find(entry.record.record_number.str());
      if (d != by_number.end()) mine = d->second;
    }
    if (w == wanted.end()) {
      if (mine == nullptr) {
        plan.register_drops.push_back(entry.record_id);
      } else if (mine->view() == entry.record.view()) {
        plan.deletes.push_back({entry.record_id, *mine});
      } else {
        taken.insert(std::string(mine->search_key()));
        plan.register_drops.push_back(entry.record_id);
        ++plan.kept_changed;
        plan.reports.push_back(describe(*mine) +
                               ": von Hand ge\xc3\xa4ndert, von der "
                               "Bundesbank gel\xc3\xb6scht; bleibt erhalten.");
      }
      continue;
    }
    matched[index_of(*w->second)] = {w->second, &entry, mine};
    if (mine == nullptr) {
      // Remembered as deleted by hand, so that a record that later gets
      // the same record number is not taken for this one.
      if (entry.state == RegisterState::kImported) {
        plan.register_puts.push_back(
            {RegisterState::kDeletedByHand, entry.record_id, entry.record});
      }
      continue;
    }
    if (!same_key(*mine, entry.record)) {
      taken.insert(std::string(mine->search_key()));
    }
  }

  // Key texts for every wanted record whose key the import decides.
  std::vector<const EditionRecord*> offices;
  offices.reserve(wanted.size());
  for (const EditionRecord& e : edition.records) {
    if (e.deleted()) continue;
    if (const Matched& mm = matched[index_of(e)]; mm.entry != nullptr) {
      if (mm.mine == nullptr) continue;                     // deleted by hand
      if (!same_key(*mm.mine, mm.entry->record)) continue;  // user's key
    }
    offices.push_back(&e);
  }
  std::vector<Text<29>> key_texts;
  if (!assign_key_texts(offices, taken, key_texts, plan.key_rules, error)) {
    return false;
  }
  // The key text of each edition record, by its place in the edition.
  std::vector<const Text<29>*> key_of(edition.records.size(), nullptr);
  for (std::size_t n = 0; n < offices.size(); ++n) {
    key_of[index_of(*offices[n])] = &key_texts[n];
  }
  plan.adds.reserve(offices.size());

  for (const EditionRecord& e : edition.records) {
    if (e.deleted()) continue;
    const Matched& mm = matched[index_of(e)];
    if (mm.entry == nullptr) {
      plan.adds.push_back(
          {&e, edition_version(e, Text<8>(), *key_of[index_of(e)])});
      continue;
    }
    if (mm.mine == nullptr) {
      ++plan.not_added_again;
      continue;
    }
    const directory::BankRecord& base = mm.entry->record;
    const directory::BankRecord& mine = *mm.mine;
    const Text<29>* k = key_of[index_of(e)];
    directory::BankRecord theirs = edition_version(
        e, mine.record_number, k != nullptr ? *k : base.key_text);
    // A search key the user changed stays the user's: the register keeps
    // the old one, so that it still differs next time.
    if (k == nullptr) theirs.set_search_key(base.search_key());

    directory::BankRecord after = mine;
    std::string clashes;
    if (same_key(mine, base)) {
      after.sort_code = theirs.sort_code;
      after.key_text = theirs.key_text;
    }
    merge_field(&directory::BankRecord::short_text, "Kurzbezeichnung", base,
                mine, theirs, after, clashes);
    merge_field(&directory::BankRecord::long_text, "Bezeichnung", base, mine,
                theirs, after, clashes);
    merge_field(&directory::BankRecord::extra_text, "BIC", base, mine, theirs,
                after, clashes);
    merge_field(&directory::BankRecord::short_code, "PLZ", base, mine, theirs,
                after, clashes);
    if (!clashes.empty()) {
      plan.reports.push_back(describe(mine) + ": von Hand ge\xc3\xa4ndert (" +
                             clashes +
                             "); die \xc3\x84nderung bleibt, die "
                             "Bundesbank-Fassung wurde nicht \xc3\xbc"
                             "bernommen.");
    }
    if (after.view() != mine.view()) {
      plan.changes.push_back({&e, mine, after, theirs});
    } else {
      ++plan.unchanged;
      if (theirs.view() != base.view()) {
        plan.register_puts.push_back(
            {RegisterState::kImported, e.record_id, theirs});
      }
    }
  }
  return true;
}

}  // namespace blz::transfer
