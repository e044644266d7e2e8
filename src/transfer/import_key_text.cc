#include "transfer/import_key_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "directory/bankfile/fold_search_key.h"
#include "shared/cp437.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kKeyLength = directory::kSearchKeyLength;

// Whether directory::fold_search_key would change `text`: it holds a lower-case
// letter or one of the letters spelled out (ß Ä ä Ö ö Ü ü). Most places and
// every key text built from a folded place do not, and are taken as they are.
bool needs_folding(std::string_view text) {
  static const std::array<bool, 256> kFolded = [] {
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c : {154, 129, 153, 148, 142, 132, 225}) t[c] = true;
    return t;
  }();
  bool folded = false;
  for (char ch : text) folded |= kFolded[static_cast<unsigned char>(ch)];
  return folded;
}

// The folded search key of `sort_code` + `key_text` into `out`.
void fold_key(const Text<8>& sort_code, const Text<29>& key_text, char* out) {
  std::memcpy(out, sort_code.data(), 8);
  std::memcpy(out + 8, key_text.data(), 29);
  if (!needs_folding(std::string_view(out, kKeyLength))) return;
  Text<80> work;
  work.put(0, kKeyLength, std::string_view(out, kKeyLength));
  directory::fold_search_key(work);
  std::memcpy(out, work.data(), kKeyLength);
}

// The place, folded, without trailing spaces, into `out` (80 characters).
// An edition names a few thousand places for a million offices, so the
// folds are remembered (a bounded number of them, per thread).
std::size_t fold_place(const EditionRecord& r, char* out) {
  const std::string_view place = r.place.trimmed();
  if (!needs_folding(place)) {
    std::copy_n(place.data(), place.size(), out);
    return place.size();
  }
  constexpr std::size_t kRemembered = 8192;
  thread_local std::unordered_map<std::string, std::string, SearchKeyHash,
                                  std::equal_to<>>
      folds;
  auto it = folds.find(place);
  if (it == folds.end()) {
    if (folds.size() >= kRemembered) folds.clear();
    Text<80> work(r.place.view());
    directory::fold_search_key(work);
    it = folds.emplace(std::string(place), std::string(work.trimmed())).first;
  }
  std::copy_n(it->second.data(), it->second.size(), out);
  return it->second.size();
}

// The candidate of `rule` for an office whose folded place is `place`,
// built in place: every piece cut where the key text ends.
Text<29> candidate(const EditionRecord& r, std::string_view place, int rule) {
  Text<29> text;
  std::size_t n = 0;
  auto add = [&](std::string_view piece) {
    const std::size_t k = std::min(piece.size(), text.kWidth - n);
    std::memcpy(text.data() + n, piece.data(), k);
    n += k;
  };
  auto cut = [&](std::size_t width) {
    return trim_right(place.substr(0, width));
  };
  switch (rule) {
    case 1: add(place); break;
    case 2:
      add(cut(23));
      add(" ");
      add(r.postcode.trimmed());
      break;
    case 3:
      add(cut(17));
      add(" ");
      add(r.postcode.trimmed());
      add(" ");
      add(r.pan.trimmed());
      break;
    default:
      add(cut(22));
      add(" ");
      add(r.record_id.view());
  }
  return text;
}

// For each key of one round, whether no other key of the round is the same.
void unique_in_round(const std::vector<std::array<char, kKeyLength>>& keys,
                     std::vector<std::size_t>& order,
                     std::vector<bool>& unique) {
  unique.assign(keys.size(), true);
  if (keys.size() < 2) return;
  order.resize(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (keys[order[i]] == keys[order[i - 1]]) {
      unique[order[i]] = false;
      unique[order[i - 1]] = false;
    }
  }
}

}  // namespace

std::string folded_search_key(const Text<8>& sort_code,
                              const Text<29>& key_text) {
  std::string key(kKeyLength, ' ');
  fold_key(sort_code, key_text, key.data());
  return key;
}

void fold_record_search_key(directory::BankRecord& record) {
  char key[kKeyLength];
  fold_key(record.sort_code, record.key_text, key);
  std::memcpy(record.search_key_data(), key, kKeyLength);
}

Text<29> key_text_by_rule(const EditionRecord& office, int rule) {
  char place[80];
  const std::size_t length = fold_place(office, place);
  return candidate(office, std::string_view(place, length), rule);
}

bool KeyTextAssigner::assign(const std::vector<const EditionRecord*>& group,
                             const TakenKeys& taken,
                             std::vector<std::uint8_t>& rules,
                             KeyRuleCounts& counts, std::string& error) {
  places_.resize(group.size());
  for (std::size_t m = 0; m < group.size(); ++m) {
    places_[m].length = fold_place(*group[m], places_[m].text.data());
  }
  rules.assign(group.size(), 0);
  given_.clear();
  open_.resize(group.size());
  std::iota(open_.begin(), open_.end(), std::size_t{0});
  for (int rule = 1; rule <= kKeyTextRules && !open_.empty(); ++rule) {
    keys_.resize(open_.size());
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const std::size_t m = open_[i];
      const Place& place = places_[m];
      const Text<29> text = candidate(
          *group[m], std::string_view(place.text.data(), place.length), rule);
      fold_key(group[m]->sort_code, text, keys_[i].data());
    }
    // A key given in this round is unique in it, so checking against the
    // keys given before the round is enough.
    unique_in_round(keys_, order_, unique_);
    const std::size_t given_before = given_.size();
    still_open_.clear();
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const SearchKey& key = keys_[i];
      if (unique_[i] &&
          (taken.empty() ||
           !taken.contains(std::string_view(key.data(), key.size()))) &&
          !std::binary_search(given_.begin(), given_.begin() + given_before,
                              key)) {
        given_.push_back(key);
        rules[open_[i]] = static_cast<std::uint8_t>(rule);
        ++counts[rule];
      } else {
        still_open_.push_back(open_[i]);
      }
    }
    std::sort(given_.begin(), given_.end());
    open_.swap(still_open_);
  }
  if (open_.empty()) return true;
  const EditionRecord& r = *group[open_.front()];
  error = "Zeile " + std::to_string(r.line) + ": F\xc3\xbcr " +
          r.sort_code.str() + " " + cp437_to_utf8(r.place.trimmed()) +
          " ist kein eindeutiger Suchbegriff frei.";
  return false;
}

bool assign_key_texts(const std::vector<const EditionRecord*>& offices,
                      const TakenKeys& taken, std::vector<Text<29>>& key_texts,
                      KeyRuleCounts& counts, std::string& error) {
  key_texts.assign(offices.size(), Text<29>());
  counts.fill(0);
  // The offices of each sort code, the sort codes in ascending order and the
  // offices of one in their order in `offices`.
  std::vector<std::size_t> order(offices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto code = [&](std::size_t n) { return offices[n]->sort_code.view(); };
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return code(a) < code(b); });
  KeyTextAssigner assigner;
  std::vector<const EditionRecord*> group;
  std::vector<std::size_t> members;
  std::vector<std::uint8_t> rules;
  for (std::size_t i = 0; i < order.size();) {
    group.clear();
    members.clear();
    for (std::size_t j = i;
         j < order.size() && code(order[j]) == code(order[i]); ++j) {
      group.push_back(offices[order[j]]);
      members.push_back(order[j]);
    }
    i += group.size();
    if (!assigner.assign(group, taken, rules, counts, error)) return false;
    for (std::size_t m = 0; m < group.size(); ++m) {
      key_texts[members[m]] = key_text_by_rule(*group[m], rules[m]);
    }
  }
  return true;
}

}  // namespace blz::transfer
