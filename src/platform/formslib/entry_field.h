// The field of one fduserentry: its value, edited in place in the form, and
// the cursor place within it. What the typed characters and the editing
// keys do to them; showing and waiting stay with the engine.
#ifndef BLZ_PLATFORM_FORMSLIB_ENTRY_FIELD_H_
#define BLZ_PLATFORM_FORMSLIB_ENTRY_FIELD_H_

#include "platform/formslib/input_event.h"

namespace blz::formslib {

struct EntryField {
  char* value = nullptr;  // width bytes in the form, no terminator
  int width = 1;
  int row = 1, column = 1;  // screen place of the field's first column
  int place = 1;            // cursor place, 1..width

  // Puts `byte` at the cursor and moves it on (not past the last column).
  // In insert mode the rest moves right; false, and nothing changes, when
  // that would push a non-space off the end.
  bool type(unsigned char byte, bool insert);
  // Left, Right, Home, End, Backspace, Del: moves the cursor or deletes.
  // False for any other key, which the field ignores.
  bool edit(KeyId key);

 private:
  int last_used() const;  // columns up to the last non-space byte
  void delete_at_cursor();
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_ENTRY_FIELD_H_
