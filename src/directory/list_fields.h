// The working fields of the selection list.
//
// The list shows ten lines of the bank directory in search-key order, with
// one line highlighted. Besides the page's position (`top_key`) it keeps,
// for every line shown, the two keys by which the actions find that line's
// record again. Like all working fields they keep their values from one
// call of the program to the next, so a later call reopens the list where
// the previous one left it.
#ifndef BLZ_DIRECTORY_LIST_FIELDS_H_
#define BLZ_DIRECTORY_LIST_FIELDS_H_

#include "shared/digits.h"
#include "shared/fixed_text.h"

namespace blz::directory {

inline constexpr int kPageLines = 10;
inline constexpr std::size_t kSearchKeyWidth = 37;
inline constexpr std::size_t kRecordNumberWidth = 8;

using SearchKey = Text<kSearchKeyWidth>;

struct ListFields {
  // The highlighted line "01"-"10"; "00" when the page is empty. Spaces
  // until the dialog first starts.
  Digits<2> current_line{"  "};
  // Lines filled on the page, "00"-"10".
  Digits<2> line_count{"  "};
  // The page shows the records whose search key is >= top_key. All spaces:
  // not yet known (fill_page takes the first record's key).
  SearchKey top_key;
  // The top that follow_cursor works out.
  SearchKey next_top_key;
  // Search key and record number of the record on each line; all "0"
  // before every page fill.
  SearchKey line_keys[kPageLines];
  Text<kRecordNumberWidth> line_numbers[kPageLines];
  // Colour value of the highlighted line.
  Text<1> highlight_colour{"\x0f"};

  // The entries of line n (1-10).
  SearchKey& line_key(std::int64_t n) { return line_keys[n - 1]; }
  Text<kRecordNumberWidth>& line_number(std::int64_t n) {
    return line_numbers[n - 1];
  }
};

// The one set of list fields of this run.
ListFields& list();
// Back to the initial values (a new run; tests).
void reset_list_fields();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LIST_FIELDS_H_
