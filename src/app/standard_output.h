// The end of what a command writes to standard output.
//
// A full disk, a broken pipe's reader or a network folder may refuse what
// was written long after the write itself seemed to succeed (the C
// library buffers it): only the flush and the close tell. Every command
// ends here, so that output that did not arrive never ends with a status
// that says it did.
#ifndef BLZ_APP_STANDARD_OUTPUT_H_
#define BLZ_APP_STANDARD_OUTPUT_H_

#include <string>

namespace blz::app {

// Flushes std::cout and stdout and closes stdout. Empty when everything
// written reached it; otherwise why not, as a German sentence ("Die Ausgabe
// lässt sich nicht schreiben (kein Platz mehr auf dem Datenträger).").
std::string close_standard_output();

// The same sentence for an output stream that failed, with the reason the
// system gave last (`error`, an errno value; 0 when none is known).
std::string output_failure_text(int error);

}  // namespace blz::app

#endif  // BLZ_APP_STANDARD_OUTPUT_H_
