// The key text of an imported office.
//
// The search key (sort code + key text, folded) must be unique, but one sort
// code often has several offices in the same place. Each office gets the
// first of these key texts that no other office of its sort code shares and
// that no record outside the edition holds already:
//   rule 1  the place (Ort)
//   rule 2  the place cut to 23, a space, the postcode (PLZ)
//   rule 3  the place cut to 17, the postcode and the PAN
//   rule 4  the place cut to 22, a space, the Datensatznummer
// A rule is given to all offices that share a candidate or to none of them,
// so the result does not depend on the order of the lines. The place is
// folded first (upper case, umlauts spelled out) and then cut, so that the
// stored key never loses the postcode or number to an expansion.
#ifndef BLZ_TRANSFER_IMPORT_KEY_TEXT_H_
#define BLZ_TRANSFER_IMPORT_KEY_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "shared/fixed_text.h"
#include "transfer/import_edition.h"

namespace blz::transfer {

inline constexpr int kKeyTextRules = 4;

// How many offices got their key text by rule 1..4 (index 0 unused).
using KeyRuleCounts = std::array<std::size_t, kKeyTextRules + 1>;

// Folded search keys (37 characters) held by records that keep their keys;
// looked up without making a string of each key.
struct SearchKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const {
    return std::hash<std::string_view>()(key);
  }
};
using TakenKeys =
    std::unordered_set<std::string, SearchKeyHash, std::equal_to<>>;

// The folded 37-character search key of `sort_code` + `key_text`, exactly
// as the bank file stores it.
std::string folded_search_key(const Text<8>& sort_code,
                              const Text<29>& key_text);

// Folds the search key of `record` (its sort code and key text) in place,
// as folded_search_key does.
void fold_record_search_key(directory::BankRecord& record);

// The places of offices folded (upper case, umlauts spelled out), and their
// key texts. The folds are remembered: an edition names a few thousand
// places for a million offices.
class PlaceFolds {
 public:
  PlaceFolds();

  // The place of `office`, folded, without trailing spaces; valid until the
  // next call.
  std::string_view folded(const EditionRecord& office);
  // The key text of `office` by `rule` (1 .. kKeyTextRules).
  Text<29> key_text(const EditionRecord& office, int rule);

 private:
  struct Slot {
    Text<35> place;           // as the edition has it
    std::uint8_t length = 0;  // of the folded place
    bool used = false;
    bool recent = false;          // (first of a pair) it was used last
    std::array<char, 80> folded;  // wider than the key text
  };
  std::vector<Slot> slots_;  // pairs by a hash of the place
};

// Gives key texts to the offices of one sort code at a time, keeping its
// work space from one sort code to the next.
class KeyTextAssigner {
 public:
  // `group`: the offices of one sort code, in file order. Leaves in
  // rules[n] the rule that gives group[n] its key text and counts it in
  // `counts`. `taken` holds the folded search keys of records that keep
  // their keys. False, with a German sentence in `error`, when an office
  // finds no free key text even by rule 4.
  bool assign(const std::vector<const EditionRecord*>& group,
              const TakenKeys& taken, std::vector<std::uint8_t>& rules,
              KeyRuleCounts& counts, std::string& error);

 private:
  using SearchKey = std::array<char, directory::kSearchKeyLength>;
  // A key by its hash, and where it is kept.
  struct Hashed {
    std::uint64_t hash;
    std::uint32_t index;
    bool operator<(const Hashed& other) const {
      return hash != other.hash ? hash < other.hash : index < other.index;
    }
  };

  // unique_[i]: no other key of this round is keys_[i]. n log n in the
  // round's keys, however many of them are equal.
  void mark_unique_in_round();
  // Whether `key` is among the first `sorted` of given_.
  bool given_before(const SearchKey& key, std::uint64_t hash,
                    std::size_t sorted) const;

  PlaceFolds folds_;
  std::vector<std::string> places_;  // of the group, folded
  std::vector<Hashed> given_;        // keys given in earlier rounds, sorted
  std::vector<SearchKey> given_keys_;
  std::vector<std::size_t> open_;  // offices without a key text yet
  std::vector<std::size_t> still_open_;
  std::vector<SearchKey> keys_;  // this round's candidates, by open_
  std::vector<Hashed> order_;    // keys_ by hash
  std::vector<bool> unique_;
};

// Gives every office in `offices` (of any sort codes) its key text (in the
// same order in `key_texts`). As KeyTextAssigner, sort code by sort code.
bool assign_key_texts(const std::vector<const EditionRecord*>& offices,
                      const TakenKeys& taken, std::vector<Text<29>>& key_texts,
                      KeyRuleCounts& counts, std::string& error);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_KEY_TEXT_H_
