// The search of the directory (F9 in the list) and the search on
// (Shift+F9).
//
// The user types an entry into the search mask. A wild-card pattern is
// searched as ever: the search derives a key range from the pattern's
// leading fixed part, reads forward from the first key that can match and
// asks VGSTAR about every stored search key until one matches. A sort code,
// an IBAN, a BIC or a name is searched for what it is
// (directory/lookup/bank_query.h). The list then begins with the record
// found. F9 in the search mask offers the last entry again; Shift+F9 in the
// list searches with it after the highlighted line.
#ifndef BLZ_DIRECTORY_SEARCH_H_
#define BLZ_DIRECTORY_SEARCH_H_

#include "directory/activity_indicator.h"
#include "shared/fixed_text.h"

namespace blz::directory {

struct SearchFields {
  // The pattern handed to VGSTAR: the first 20 characters typed.
  Text<20> search_pattern;
  // The first word of the pattern up to its first "*", "?" as byte 0, the
  // rest bytes 0: the lowest key that can match.
  Text<20> range_low;
  // range_low with every byte 0 as byte 255: the highest key that can match.
  Text<20> range_high;
  // "J" / "N" from VGSTAR; "*" when the keys passed range_high or a read
  // failed. Not reset when a search begins.
  Text<1> search_answer;
  // The turning indicator's last character, kept between searches.
  Text<1> activity_indicator;
};

SearchFields& search_fields();
void reset_search_fields();

// search_pattern, range_low and range_high from an 80-character entry (the
// steps that follow the entry; `entry` is changed as they change it: the
// end of its first word is marked with "*").
void derive_search_range(Text<80>& entry);

// F9: the search mask in the zone above, entry of the pattern, the search.
// Leaves action_code "07" after Esc; on a match top_key, current_line "01"
// and a new page. Without a match (the file ends, or the keys pass
// range_high) the list stays as it was and the message line says "Nicht
// gefunden" with the entry; a read error shows the file error. A wrong or a
// foreign IBAN is not searched: the message line says what is wrong. F9 in
// the mask puts the last entry into the field.
void search_directory();

// Shift+F9: the last entry searched again, from the record after the
// highlighted line (or from the first that can match, when that lies
// further on), with the search mask and its indicator shown meanwhile. On a
// match the list moves as after F9; without one it stays and the message
// line says "Kein weiterer Treffer". Without a last entry: as F9.
void search_on();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_SEARCH_H_
