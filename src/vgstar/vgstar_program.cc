// VGSTAR, the program called by name: pattern (20 characters), text (80
// characters) and answer (1 character), all by reference. Sets the answer to
// "J" or "N" and returns 0.
#include "vgstar/vgstar_compare.h"

extern "C" __attribute__((visibility("default"))) int VGSTAR(char* pattern,
                                                             char* text,
                                                             char* answer) {
  *answer = blz::vgstar::vgstar_compare(pattern, text);
  return 0;
}
