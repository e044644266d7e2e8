#include "transfer/import_key_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "directory/bankfile/fold_search_key.h"
#include "shared/cp437.h"

namespace blz::transfer {
namespace {

using SearchKey = std::array<char, directory::kSearchKeyLength>;

// Whether a record outside the edition keeps `key`.
bool is_taken(const std::unordered_set<std::string>& taken,
              const SearchKey& key) {
  return !taken.empty() && taken.contains(std::string(key.data(), key.size()));
}

// Whether directory::fold_search_key would change `text`: it holds a lower-case
// letter or one of the letters spelled out (ß Ä ä Ö ö Ü ü). Most places and
// every key text built from a folded place do not, and are taken as they are.
bool needs_folding(std::string_view text) {
  for (char ch : text) {
    switch (static_cast<unsigned char>(ch)) {
      case 154:
      case 129:
      case 153:
      case 148:
      case 142:
      case 132:
      case 225: return true;
      default:
        if (ch >= 'a' && ch <= 'z') return true;
    }
  }
  return false;
}

// The folded search key of `sort_code` + `key_text` into `out`.
void fold_key(const Text<8>& sort_code, const Text<29>& key_text, char* out) {
  std::memcpy(out, sort_code.data(), 8);
  std::memcpy(out + 8, key_text.data(), 29);
  if (!needs_folding(std::string_view(out, directory::kSearchKeyLength)))
    return;
  Text<80> work;
  work.put(0, directory::kSearchKeyLength,
           std::string_view(out, directory::kSearchKeyLength));
  directory::fold_search_key(work);
  std::memcpy(out, work.data(), directory::kSearchKeyLength);
}

std::string folded_place(const EditionRecord& r) {
  if (!needs_folding(r.place.view())) return std::string(r.place.trimmed());
  Text<80> work(r.place.view());
  directory::fold_search_key(work);
  return std::string(work.trimmed());
}

std::string cut(const std::string& s, std::size_t width) {
  return std::string(trim_right(std::string_view(s).substr(0, width)));
}

Text<29> candidate(const EditionRecord& r, const std::string& place, int rule) {
  if (rule == 1) return Text<29>(place);
  const std::string postcode(r.postcode.trimmed());
  switch (rule) {
    case 2: return Text<29>(cut(place, 23) + " " + postcode);
    case 3:
      return Text<29>(cut(place, 17) + " " + postcode + " " +
                      std::string(r.pan.trimmed()));
    default: return Text<29>(cut(place, 22) + " " + r.record_id.str());
  }
}

// The offices of each sort code, the sort codes in ascending order and the
// offices of one in their order in `offices`.
std::vector<std::vector<std::size_t>> groups_by_sort_code(
    const std::vector<const EditionRecord*>& offices) {
  std::vector<std::size_t> order(offices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto code = [&](std::size_t n) { return offices[n]->sort_code.view(); };
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return code(a) < code(b); });
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t n : order) {
    if (groups.empty() || code(groups.back().front()) != code(n)) {
      groups.emplace_back();
    }
    groups.back().push_back(n);
  }
  return groups;
}

// For each key of one round, whether no other key of the round is the same.
std::vector<bool> unique_in_round(const std::vector<SearchKey>& keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<bool> unique(keys.size(), true);
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (keys[order[i]] == keys[order[i - 1]]) {
      unique[order[i]] = false;
      unique[order[i - 1]] = false;
    }
  }
  return unique;
}

// Gives the offices of one sort code their key texts, rule by rule. Returns
// the offices left without one (empty on success).
std::vector<std::size_t> assign_group(
    const std::vector<const EditionRecord*>& offices,
    const std::vector<std::size_t>& group,
    const std::unordered_set<std::string>& taken,
    std::vector<Text<29>>& key_texts, KeyRuleCounts& counts) {
  std::vector<std::string> places(group.size());
  for (std::size_t m = 0; m < group.size(); ++m) {
    places[m] = folded_place(*offices[group[m]]);
  }
  std::vector<SearchKey> given;                 // sorted
  std::vector<std::size_t> open(group.size());  // indexes into `group`
  std::iota(open.begin(), open.end(), std::size_t{0});
  std::vector<SearchKey> keys;
  for (int rule = 1; rule <= kKeyTextRules && !open.empty(); ++rule) {
    keys.resize(open.size());
    for (std::size_t i = 0; i < open.size(); ++i) {
      std::size_t n = group[open[i]];
      key_texts[n] = candidate(*offices[n], places[open[i]], rule);
      fold_key(offices[n]->sort_code, key_texts[n], keys[i].data());
    }
    // A key given in this round is unique in it, so checking against the
    // keys given before the round is enough.
    const std::vector<bool> unique = unique_in_round(keys);
    const std::size_t given_before = given.size();
    std::vector<std::size_t> still_open;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (unique[i] && !is_taken(taken, keys[i]) &&
          !std::binary_search(given.begin(), given.begin() + given_before,
                              keys[i])) {
        given.push_back(keys[i]);
        ++counts[rule];
      } else {
        still_open.push_back(open[i]);
      }
    }
    std::sort(given.begin(), given.end());
    open.swap(still_open);
  }
  for (std::size_t& m : open) m = group[m];
  return open;
}

}  // namespace

std::string folded_search_key(const Text<8>& sort_code,
                              const Text<29>& key_text) {
  std::string key(directory::kSearchKeyLength, ' ');
  fold_key(sort_code, key_text, key.data());
  return key;
}

void fold_record_search_key(directory::BankRecord& record) {
  SearchKey key;
  fold_key(record.sort_code, record.key_text, key.data());
  std::memcpy(record.search_key_data(), key.data(),
              directory::kSearchKeyLength);
}

bool assign_key_texts(const std::vector<const EditionRecord*>& offices,
                      const std::unordered_set<std::string>& taken,
                      std::vector<Text<29>>& key_texts, KeyRuleCounts& counts,
                      std::string& error) {
  key_texts.assign(offices.size(), Text<29>());
  counts.fill(0);
  for (const std::vector<std::size_t>& group : groups_by_sort_code(offices)) {
    std::vector<std::size_t> open =
        assign_group(offices, group, taken, key_texts, counts);
    if (!open.empty()) {
      const EditionRecord& r = *offices[open.front()];
      error = "Zeile " + std::to_string(r.line) + ": F\xc3\xbcr " +
              r.sort_code.str() + " " + cp437_to_utf8(r.place.trimmed()) +
              " ist kein eindeutiger Suchbegriff frei.";
      return false;
    }
  }
  return true;
}

}  // namespace blz::transfer
