// Choosing a line of the list and the list's help screen.
#ifndef BLZ_DIRECTORY_SELECTION_H_
#define BLZ_DIRECTORY_SELECTION_H_

namespace blz::directory {

// Enter or a double click: the highlighted line's record is read with a
// lock into the record area, ready to be handed over. On an empty list
// action_code "01" (the dialog ends without a choice). Never hands over a
// stale record: a record deleted meanwhile refills the page and leaves
// action_code "07" (the dialog goes on); a record another user holds is
// read without a lock.
void choose_line();
// F1: the help mask "call-hilfe1" in zone 10 until a key is pressed; leaves
// current_zone as it was and action_code "07".
void show_list_help();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_SELECTION_H_
