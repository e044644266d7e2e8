// The page of the selection list.
//
// The list mask stands in zone 01 with ten one-line fields, "F010" for line
// 1 up to "F100" for line 10. These operations keep that page in the order
// of the search key: they fill it from `top_key`, keep the highlighted line
// three lines away from the page's top and bottom where the file allows it,
// page back and forward and jump to the start and the end of the file. All
// work on the list fields (list_fields.h), the bank file's record area and
// zone 01 as the current zone; none takes a lock.
//
// The moves change only `top_key` and `current_line` and refill the page;
// the scrolling that keeps the margin follows in refresh_list.
#ifndef BLZ_DIRECTORY_LIST_PAGE_H_
#define BLZ_DIRECTORY_LIST_PAGE_H_

#include <string>

#include "shared/fixed_text.h"

namespace blz::directory {

// The 80-character line shown for the record in the record area: sort code,
// short text, short code and key text in their columns.
Text<80> list_line_text();

// Fills the ten lines from `top_key` (one start, at most ten reads); sets
// line_keys, line_numbers, line_count; a blank top_key becomes the key of
// the first record read. A failing start or read (other than the end of
// the file) ends the call, after its file error.
void fill_page();
// follow_cursor; refills the page when its top moved; highlights
// current_line ("00" and no highlight on an empty page).
void refresh_list();
// Shows the current line again in the mask's colour.
void unmark_line();
// next_top_key := the top that brings current_line into lines 4-7 where
// the file allows it (current_line follows the same record).
void follow_cursor();
// The line of the list field under the pointer becomes current_line.
void line_from_click();
void line_up();
void line_down();
// The ten records before the page / the records after it.
void page_up();
void page_down();
// The start / the end of the file.
void first_page();
void last_page();

// A read of the list that fails for another reason than the end of the
// file (a lost database server, a damaged file) shows its file error once
// for the key that made it (not at all when the key's action showed one
// already), and the list then reads no more until the next key: a move
// leaves the page as it was, while a page that cannot be filled
// (fill_page, last_page) ends the call. The main loop calls this for every
// key.
void new_list_key();

// True when the bank file holds no record at all (one start; the record
// area is left as it was). An empty page alone does not tell: the page
// may begin behind the last record.
bool directory_is_empty();
// The message line of a list on an empty directory: says so and what to do
// (Einfg adds a bank, `blzwahl import` loads the Bundesbank's file).
// Called once per pass of the list: shows the notice while the directory
// is empty (again after a sub-dialog's redraw) and blanks the line once
// when banks have come. `shown` tells whether the notice stands there.
void show_empty_directory_notice(bool& shown);

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LIST_PAGE_H_
