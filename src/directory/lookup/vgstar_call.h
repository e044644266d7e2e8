// VGSTAR, the wild-card comparison, called the way the system calls it: by
// name through the run environment, with its three fields by reference.
// Looked up once per object: a direct call through its entry when the run
// environment can give it, else a call by name each time.
#ifndef BLZ_DIRECTORY_LOOKUP_VGSTAR_CALL_H_
#define BLZ_DIRECTORY_LOOKUP_VGSTAR_CALL_H_

#include "shared/fixed_text.h"

namespace blz::directory {

class VgstarCall {
 public:
  VgstarCall();
  // Sets `answer` to "J" or "N"; the program's result goes to
  // return_code, as every call's does.
  void compare(Text<20>& pattern, Text<80>& text, Text<1>& answer);

 private:
  using Entry = int (*)(char* pattern, char* text, char* answer);
  Entry entry_;
};

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LOOKUP_VGSTAR_CALL_H_
