// What a failed system call means, in German words for messages ("nicht
// vorhanden", "keine Berechtigung", ...), in place of the C library's
// English strerror text.
#ifndef BLZ_SHARED_OS_ERROR_TEXT_H_
#define BLZ_SHARED_OS_ERROR_TEXT_H_

#include <string>

namespace blz {

// UTF-8, no full stop; for an errno value without words of its own
// "Systemfehler N".
std::string os_error_text(int error);

}  // namespace blz

#endif  // BLZ_SHARED_OS_ERROR_TEXT_H_
