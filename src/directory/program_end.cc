#include "directory/program_end.h"

namespace blz::directory {

void end_call() { throw CallEnded{}; }

}  // namespace blz::directory
