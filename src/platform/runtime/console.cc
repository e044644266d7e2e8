// The console: the last way to tell the user something when the forms
// library cannot.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/runtime/runtime.h"

namespace blz::runtime {
namespace {

ConsoleWriter writer_hook = nullptr;
ConsoleReader reader_hook = nullptr;

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

void set_console(ConsoleWriter writer, ConsoleReader reader) {
  writer_hook = writer;
  reader_hook = reader;
}

void console_write_line(std::string_view line) {
  if (writer_hook != nullptr) return writer_hook(line);
  std::string text(line);
  text += '\n';
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  write_all(fd >= 0 ? fd : STDERR_FILENO, text.data(), text.size());
  if (fd >= 0) ::close(fd);
}

std::string console_read_line() {
  if (reader_hook != nullptr) return reader_hook();
  int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  int in = fd >= 0 ? fd : STDIN_FILENO;
  std::string line;
  char c;
  // Byte by byte, so that nothing after the line is taken from the input.
  while (::read(in, &c, 1) == 1 && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (fd >= 0) ::close(fd);
  return line;
}

}  // namespace blz::runtime
