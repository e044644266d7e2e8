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
#include <string>
#include <unordered_set>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "shared/fixed_text.h"
#include "transfer/import_edition.h"

namespace blz::transfer {

inline constexpr int kKeyTextRules = 4;

// How many offices got their key text by rule 1..4 (index 0 unused).
using KeyRuleCounts = std::array<std::size_t, kKeyTextRules + 1>;

// The folded 37-character search key of `sort_code` + `key_text`, exactly
// as the bank file stores it.
std::string folded_search_key(const Text<8>& sort_code,
                              const Text<29>& key_text);

// Folds the search key of `record` (its sort code and key text) in place,
// as folded_search_key does.
void fold_record_search_key(directory::BankRecord& record);

// Gives every office in `offices` its key text (in the same order in
// `key_texts`). `taken` holds the folded search keys of records that keep
// their keys. Returns false, with a German sentence in `error`, only when an
// office finds no free key text even by rule 4.
bool assign_key_texts(const std::vector<const EditionRecord*>& offices,
                      const std::unordered_set<std::string>& taken,
                      std::vector<Text<29>>& key_texts, KeyRuleCounts& counts,
                      std::string& error);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_KEY_TEXT_H_
