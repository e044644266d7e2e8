// Search-key folding.
//
// The alternate key of the bank file is stored in one canonical form: letters
// upper-cased, the umlauts and the sharp s spelled out with two capitals
// (Straße -> STRASSE, Ärzte -> AERZTE, über -> UEBER). Other accented letters
// stay as they are (café -> CAFé). The list order and the wild-card search
// both work on this form; a pattern the user types is never folded.
#ifndef BLZ_DIRECTORY_BANKFILE_FOLD_SEARCH_KEY_H_
#define BLZ_DIRECTORY_BANKFILE_FOLD_SEARCH_KEY_H_

#include <string>
#include <string_view>

#include "platform/isam/indexed_file.h"
#include "shared/digits.h"
#include "shared/fixed_text.h"

namespace blz::directory {

// Folds the 80-character code page 437 work text in place: a-z become A-Z,
// then positions 79 down to 1 are scanned and each ß, Ä, ä, Ö, ö, Ü, ü is
// replaced by two letters, moving the rest one place to the right (the
// character at position 80 is lost; position 80 itself is never replaced).
// When `cursor_place` is given, every expansion at a position p with
// cursor_place >= p adds 1 to it (two digits, 99 becomes 00), so that the
// cursor stays on the same character.
void fold_search_key(Text<80>& work_text, Digits<2>* cursor_place);

// The same, leaving every cursor place alone. The bank file uses this form:
// it does not depend on the dialog layer; the dialog passes its own
// dialog().cursor_place to the form above when the cursor should follow.
void fold_search_key(Text<80>& work_text);

// Whether folding would change `text` (as the start of a work text, the
// rest spaces, or on its own): it holds a lower-case letter or one of the
// letters spelled out (ß Ä ä Ö ö Ü ü). Most places and every key already
// folded do not, and may be taken as they are; sixteen bytes at a time are
// passed over where none of them is a lower-case letter or above 0x7F.
bool needs_folding(std::string_view text);

// The same fold on a text of any length, without a width to keep: each
// byte a-z upper-cased, each umlaut and ß replaced by its two letters,
// nothing lost or left unexamined. For comparing what a user types with
// the texts of a record, the way the search key is folded.
std::string fold_text(std::string_view text);

// fold_text as an indexed-file text fold, for conditions an engine tests on
// its own side (the same replacements, from the same table).
const isam::TextFold& text_fold();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_BANKFILE_FOLD_SEARCH_KEY_H_
