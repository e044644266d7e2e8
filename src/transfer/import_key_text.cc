#include "transfer/import_key_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "directory/bankfile/fold_search_key.h"
#include "shared/cp437.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kKeyLength = directory::kSearchKeyLength;

using directory::needs_folding;

// A hash of `size` bytes, for sorting and finding keys and places by a
// number; whoever uses it compares the bytes of equal hashes.
std::uint64_t hash_bytes(const char* bytes, std::size_t size) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  }
  for (; i < size; ++i) {
    h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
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

std::uint64_t key_hash(const std::array<char, kKeyLength>& key) {
  return hash_bytes(key.data(), key.size());
}

}  // namespace

void KeyTextAssigner::mark_unique_in_round() {
  unique_.assign(keys_.size(), true);
  if (keys_.size() < 2) return;
  order_.resize(keys_.size());
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    order_[i] = {key_hash(keys_[i]), static_cast<std::uint32_t>(i)};
  }
  // By hash, then by the key's bytes: equal keys end up side by side, so
  // one look at each neighbour finds them, however many offices share one
  // (a hostile edition may give a million the same place).
  std::sort(order_.begin(), order_.end(),
            [this](const Hashed& a, const Hashed& b) {
              if (a.hash != b.hash) return a.hash < b.hash;
              return keys_[a.index] < keys_[b.index];
            });
  for (std::size_t n = 1; n < order_.size(); ++n) {
    const std::uint32_t a = order_[n - 1].index, b = order_[n].index;
    if (keys_[a] == keys_[b]) unique_[a] = unique_[b] = false;
  }
}

bool KeyTextAssigner::given_before(const SearchKey& key, std::uint64_t hash,
                                   std::size_t sorted) const {
  const auto end = given_.begin() + static_cast<std::ptrdiff_t>(sorted);
  auto it = std::lower_bound(given_.begin(), end, Hashed{hash, 0});
  for (; it != end && it->hash == hash; ++it) {
    if (given_keys_[it->index] == key) return true;
  }
  return false;
}

namespace {}  // namespace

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

constexpr std::size_t kPlaceSlots = 4096;

PlaceFolds::PlaceFolds() : slots_(kPlaceSlots) {}

std::string_view PlaceFolds::folded(const EditionRecord& office) {
  // Two slots for each hash of the place's 35 bytes as they stand; a new
  // place takes the one used less recently.
  const std::uint64_t h = hash_bytes(office.place.data(), office.place.kWidth);
  Slot* const pair = &slots_[(h % (kPlaceSlots / 2)) * 2];
  for (Slot* slot : {pair, pair + 1}) {
    if (slot->used && slot->place == office.place) {
      pair[0].recent = slot == pair;
      return std::string_view(slot->folded.data(), slot->length);
    }
  }
  Slot& slot = pair[0].recent ? pair[1] : pair[0];
  pair[0].recent = &slot == pair;
  std::string_view place = office.place.trimmed();
  Text<80> work(office.place.view());
  if (needs_folding(place)) {
    directory::fold_search_key(work);
    place = work.trimmed();
  }
  slot.place = office.place;
  slot.used = true;
  slot.length = static_cast<std::uint8_t>(place.size());
  std::memcpy(slot.folded.data(), place.data(), place.size());
  return std::string_view(slot.folded.data(), slot.length);
}

Text<29> PlaceFolds::key_text(const EditionRecord& office, int rule) {
  return candidate(office, folded(office), rule);
}

bool KeyTextAssigner::assign(const std::vector<const EditionRecord*>& group,
                             const TakenKeys& taken,
                             std::vector<std::uint8_t>& rules,
                             KeyRuleCounts& counts, std::string& error) {
  places_.resize(group.size());
  for (std::size_t m = 0; m < group.size(); ++m) {
    places_[m].assign(folds_.folded(*group[m]));
  }
  rules.assign(group.size(), 0);
  given_.clear();
  given_keys_.clear();
  open_.resize(group.size());
  std::iota(open_.begin(), open_.end(), std::size_t{0});
  for (int rule = 1; rule <= kKeyTextRules && !open_.empty(); ++rule) {
    keys_.resize(open_.size());
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const std::size_t m = open_[i];
      const Text<29> text = candidate(*group[m], places_[m], rule);
      fold_key(group[m]->sort_code, text, keys_[i].data());
    }
    // A key given in this round is unique in it, so checking against the
    // keys given before the round is enough.
    mark_unique_in_round();
    const std::size_t sorted = given_.size();
    still_open_.clear();
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const SearchKey& key = keys_[i];
      const std::uint64_t hash = key_hash(key);
      if (unique_[i] &&
          (taken.empty() ||
           !taken.contains(std::string_view(key.data(), key.size()))) &&
          !given_before(key, hash, sorted)) {
        given_.push_back(
            {hash, static_cast<std::uint32_t>(given_keys_.size())});
        given_keys_.push_back(key);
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
  PlaceFolds folds;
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
      key_texts[members[m]] = folds.key_text(*group[m], rules[m]);
    }
  }
  return true;
}

}  // namespace blz::transfer
