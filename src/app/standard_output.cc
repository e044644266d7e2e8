#include "app/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "shared/os_error_text.h"

namespace blz::app {

std::string output_failure_text(int error) {
  std::string text = "Die Ausgabe l\xc3\xa4sst sich nicht schreiben";
  if (error != 0) text += " (" + os_error_text(error) + ")";
  return text + ".";
}

std::string close_standard_output() {
  // A write that failed on the way leaves the streams failed; its reason
  // is gone by now, unless the flush meets it again.
  errno = 0;
  std::cout.flush();
  bool written = !std::cout.fail() && std::ferror(stdout) == 0;
  int error = errno;
  if (std::fflush(stdout) != 0) {
    written = false;
    error = errno;
  }
  if (std::fclose(stdout) != 0) {
    if (written) error = errno;
    written = false;
  }
  return written ? std::string() : output_failure_text(error);
}

}  // namespace blz::app
