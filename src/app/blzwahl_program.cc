// The two exported entries of blzwahl.so. Everything else in the shared
// object is local (see blzwahl.map).
#include "app/program.h"
#include "blzwahl.h"

extern "C" __attribute__((visibility("default"))) int blzwahl(
    char* chosen_code, char* chosen_name, char* chosen_role,
    char* mask_variant) {
  return blz::app::main_entry(chosen_code, chosen_name, chosen_role,
                              mask_variant);
}

extern "C" __attribute__((visibility("default"))) int blzwahl_close_down(void) {
  blz::app::close_down_entry();
  return 0;
}
