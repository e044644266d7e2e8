#include "platform/isam/record_conditions.h"

#include <algorithm>
#include <cstring>

namespace blz::isam {
namespace {

// How common a byte is in directory texts, roughly (higher: more common):
// the contained text is looked for by its least common byte, so that most
// records are passed over after one memchr.
int commonness(unsigned char c) {
  // The letters of the bank names in a Bundesbank edition, most common
  // first ("BANK" and "SPARKASSE" everywhere).
  static constexpr const char kLetters[] = "EANSRKBILTHDOGUMCFPVWZYXJQ";
  if (c == ' ') return 100;
  if (c >= '0' && c <= '9') return 60;
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (const char* at = std::strchr(kLetters, c); at != nullptr && c != 0)
    return 50 - static_cast<int>(at - kLetters);
  return 0;
}

std::size_t rarest(const std::string& text) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (commonness(static_cast<unsigned char>(text[i])) <
        commonness(static_cast<unsigned char>(text[best])))
      best = i;
  return best;
}

// True when `hay` contains `needle`, looked for by its byte `probe`.
bool contains(std::string_view hay, const std::string& needle,
              std::size_t probe) {
  if (needle.empty()) return true;
  if (hay.size() < needle.size()) return false;
  const char want = needle[probe];
  // The probe byte of a match lies within [probe, size - (n - probe)].
  const char* p = hay.data() + probe;
  const char* end = hay.data() + hay.size() - (needle.size() - probe) + 1;
  while (p < end) {
    const void* at = std::memchr(p, want, static_cast<std::size_t>(end - p));
    if (at == nullptr) return false;
    const char* hit = static_cast<const char*>(at);
    if (std::memcmp(hit - probe, needle.data(), needle.size()) == 0)
      return true;
    p = hit + 1;
  }
  return false;
}

// True when `bytes` hold the letter `upper` in either case, looked for
// eight bytes at a time: with the case bit set, a byte equal to the small
// letter is a zero byte after the exclusive or.
bool has_letter(std::string_view bytes, unsigned char upper) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const unsigned char small = upper | 0x20;
  const std::uint64_t want = kOnes * small;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    w = (w | (kOnes * 0x20)) ^ want;
    if (((w - kOnes) & ~w & kHighs) != 0) return true;
  }
  for (; i < bytes.size(); ++i)
    if ((static_cast<unsigned char>(bytes[i]) | 0x20) == small) return true;
  return false;
}

// True when `bytes` hold one of `sources`: a letter in both cases as
// above, else a memchr for each.
bool has_any_of(std::string_view bytes, const std::string& sources) {
  if (bytes.empty()) return false;  // data() may be null
  if (sources.size() == 2 && sources[0] >= 'A' && sources[0] <= 'Z' &&
      sources[1] == (sources[0] | 0x20))
    return has_letter(bytes, static_cast<unsigned char>(sources[0]));
  for (char source : sources)
    if (std::memchr(bytes.data(), source, bytes.size()) != nullptr) return true;
  return false;
}

}  // namespace

struct RecordConditions::Fold {
  // Each byte's folded form: `single` when it is one byte (most are), else
  // `longer` (two letters for an umlaut; empty for a byte that is dropped).
  std::array<bool, 256> is_single{};
  std::array<char, 256> single{};
  std::array<std::string, 256> longer;
  explicit Fold(const TextFold& f) {
    for (int c = 0; c < 256; ++c) {
      char b = static_cast<char>(c);
      if (f.upper_ascii && b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
      single[c] = b;
      is_single[c] = true;
    }
    for (const auto& [from, text] : f.spelled_out) {
      const auto c = static_cast<unsigned char>(from);
      is_single[c] = text.size() == 1;
      if (is_single[c]) single[c] = text[0];
      longer[c] = is_single[c] ? std::string() : text;
    }
  }
  std::size_t size_of(unsigned char b) const {
    return is_single[b] ? 1 : longer[b].size();
  }
  // Every byte folds into one byte.
  bool one_to_one() const {
    return std::all_of(is_single.begin(), is_single.end(),
                       [](bool one) { return one; });
  }
};

RecordConditions::RecordConditions(
    const std::vector<std::vector<Contained>>& any_of) {
  std::vector<const TextFold*> seen;
  for (const auto& entry : any_of) {
    std::vector<Condition> conditions;
    for (const Contained& c : entry) {
      const Fold* fold = nullptr;
      if (c.fold != nullptr) {
        std::size_t i = 0;
        while (i < seen.size() && seen[i] != c.fold) ++i;
        if (i == seen.size()) {
          seen.push_back(c.fold);
          folds_.push_back(std::make_unique<Fold>(*c.fold));
        }
        fold = folds_[i].get();
      }
      Condition& added = conditions.emplace_back();
      added.offset = c.offset;
      added.length = c.length;
      added.text = c.text;
      added.fold = fold;
      added.probe = rarest(c.text);
      note_whole_range(added);
      if (fold != nullptr) note_characters(added);
    }
    entries_.push_back(std::move(conditions));
  }
  if (entries_.size() == 1 && entries_[0].size() == 1) only_ = &entries_[0][0];
}

RecordConditions::~RecordConditions() = default;

void RecordConditions::note_whole_range(Condition& c) {
  c.whole_range = !c.text.empty() && c.text.size() == c.length &&
                  (c.fold == nullptr || c.fold->one_to_one());
  if (c.whole_range && c.fold != nullptr) c.folded = c.fold->single.data();
}

void RecordConditions::note_characters(Condition& c) {
  std::string distinct;
  for (char ch : c.text)
    if (distinct.find(ch) == std::string::npos && distinct.size() < 64)
      distinct += ch;
  c.all_chars = distinct.size() == 64
                    ? ~std::uint64_t{0}
                    : (std::uint64_t{1} << distinct.size()) - 1;
  // The bytes that give each of the characters.
  std::vector<std::string> sources(distinct.size());
  const Fold& fold = *c.fold;
  for (int b = 0; b < 256; ++b) {
    const std::string_view folded = fold.is_single[b]
                                        ? std::string_view(&fold.single[b], 1)
                                        : std::string_view(fold.longer[b]);
    for (char ch : folded) {
      const std::size_t i = distinct.find(ch);
      if (i == std::string::npos || (c.chars[b] >> i & 1) != 0) continue;
      c.chars[b] |= std::uint64_t{1} << i;
      sources[i] += static_cast<char>(b);
    }
  }
  // The two rarest characters that only a few bytes give.
  std::vector<std::size_t> by_rarity(distinct.size());
  for (std::size_t i = 0; i < by_rarity.size(); ++i) by_rarity[i] = i;
  std::stable_sort(
      by_rarity.begin(), by_rarity.end(), [&](std::size_t a, std::size_t b) {
        return commonness(static_cast<unsigned char>(distinct[a])) <
               commonness(static_cast<unsigned char>(distinct[b]));
      });
  for (std::size_t i : by_rarity) {
    if (sources[i].size() <= 4) c.probes.push_back(sources[i]);
    if (c.probes.size() == 2) break;
  }
}

bool RecordConditions::holds(const Condition& c,
                             std::string_view record) const {
  if (c.whole_range) return fills(c, record);
  std::string_view bytes = c.offset < record.size()
                               ? record.substr(c.offset, c.length)
                               : std::string_view();
  if (c.fold == nullptr) return contains(bytes, c.text, c.probe);
  return holds_folded(c, bytes);
}

bool RecordConditions::may_pass_any(std::string_view record) const {
  if (entries_.empty()) return true;
  for (const auto& entry : entries_) {
    bool all = true;
    for (const Condition& c : entry) {
      if (!holds(c, record)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// Apart from holds(), so that the quick tests above do without the buffer's
// stack frame.
bool RecordConditions::holds_folded(const Condition& c,
                                    std::string_view bytes) {
  for (const std::string& sources : c.probes)
    if (!has_any_of(bytes, sources)) return false;
  std::uint64_t present = 0;
  for (unsigned char b : bytes) present |= c.chars[b];
  if ((present & c.all_chars) != c.all_chars) return false;
  // Folded into a buffer on the stack; a long range into a string. The
  // range's trailing spaces are left out where no match can use them.
  const Fold& fold = *c.fold;
  if (!c.text.empty() && c.text.back() != ' ' && fold.is_single[' '] &&
      fold.single[' '] == ' ')
    while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  std::size_t size = 0;
  for (unsigned char b : bytes) size += fold.size_of(b);
  char local[512];
  std::string heap;
  char* out = local;
  if (size > sizeof local) {
    heap.resize(size);
    out = heap.data();
  }
  std::size_t n = 0;
  for (unsigned char b : bytes) {
    if (fold.is_single[b]) {
      out[n++] = fold.single[b];
    } else {
      const std::string& more = fold.longer[b];
      std::memcpy(out + n, more.data(), more.size());
      n += more.size();
    }
  }
  return contains(std::string_view(out, n), c.text, c.probe);
}

}  // namespace blz::isam
