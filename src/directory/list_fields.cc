#include "directory/list_fields.h"

namespace blz::directory {

ListFields& list() {
  static ListFields fields;
  return fields;
}

void reset_list_fields() { list() = ListFields{}; }

}  // namespace blz::directory
