#include "platform/formslib/entry_field.h"

#include <algorithm>
#include <cstring>

namespace blz::formslib {

bool EntryField::type(unsigned char byte, bool insert) {
  char* at = value + place - 1;
  if (insert) {
    if (value[width - 1] != ' ') return false;  // nothing may fall off
    std::memmove(at + 1, at, static_cast<std::size_t>(width - place));
  }
  *at = static_cast<char>(byte);
  if (place < width) ++place;
  return true;
}

bool EntryField::edit(KeyId key) {
  switch (key) {
    case KeyId::kLeft:
      if (place > 1) --place;
      return true;
    case KeyId::kRight:
      if (place < width) ++place;
      return true;
    case KeyId::kHome: place = 1; return true;
    case KeyId::kEnd: place = std::min(last_used() + 1, width); return true;
    case KeyId::kBackspace:
      if (place == 1) return true;
      --place;
      delete_at_cursor();
      return true;
    case KeyId::kDelete: delete_at_cursor(); return true;
    default: return false;
  }
}

int EntryField::last_used() const {
  int n = width;
  while (n > 0 && value[n - 1] == ' ') --n;
  return n;
}

void EntryField::delete_at_cursor() {
  char* at = value + place - 1;
  std::memmove(at, at + 1, static_cast<std::size_t>(width - place));
  value[width - 1] = ' ';
}

}  // namespace blz::formslib
