// A program called by name in the runtime tests: it counts its calls in a
// working field, so a reload shows as a count starting again.
#include "platform/runtime/runtime.h"

namespace {

int calls = 0;

void* new_counter() { return new int(0); }

}  // namespace

extern "C" {

// out(2) := call count digit, first byte of in; result 40 + count.
int TESTPROG(char* out, char* in) {
  ++calls;
  out[0] = static_cast<char>('0' + calls);
  out[1] = in[0];
  return 40 + calls;
}

// Counts its runs in an object shared with the test.
void TESTPROG_close_down() {
  ++*static_cast<int*>(
      blz::runtime::attach_shared_object("test.close-downs", new_counter));
}

int TESTPROG_calls() { return calls; }

}  // extern "C"
