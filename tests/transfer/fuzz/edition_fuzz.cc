// libFuzzer target: an edition of any bytes is taken or refused with a
// sentence, never a crash or a read outside the bytes. The input is checked
// twice: in memory, as a buffer of exactly its own length (so
// AddressSanitizer sees any read past it), and as a file read in blocks of
// 1024 bytes, so that lines run across a block's end and lines longer than
// a block are read past. Both readings must take or refuse the edition
// alike; one that checks is read in the later passes too, which must give
// the same records.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "transfer/import_edition.h"

using namespace blz::transfer;

namespace {

// One file in memory for the whole run, rewritten for every input.
int edition_fd() {
  static const int fd = memfd_create("edition", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

void put_file(const std::uint8_t* data, std::size_t size) {
  const int fd = edition_fd();
  if (ftruncate(fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
    if (n <= 0) std::abort();
    done += std::size_t(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  auto exact = std::make_unique<char[]>(size ? size : 1);
  if (size) std::memcpy(exact.get(), data, size);
  Edition in_memory;
  std::string memory_error;
  const bool parsed = parse_edition(std::string_view(exact.get(), size),
                                    in_memory, memory_error);
  if (!parsed && memory_error.empty()) std::abort();

  put_file(data, size);
  EditionFile file(1024);
  std::string error;
  if (!file.open("/proc/self/fd/" + std::to_string(edition_fd()), error)) {
    std::abort();
  }
  EditionIndex index;
  const bool checked = file.check(index, error);
  if (checked != parsed) std::abort();
  // The sentences may differ: in blocks, a line longer than a block is
  // refused for its length before its characters are looked at.
  if (!checked) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (index.lines != in_memory.records.size() ||
      index.encoding != in_memory.encoding) {
    std::abort();
  }
  std::size_t n = 0;
  const bool read = file.read_lines(
      index,
      [&](const EditionRecord& r, std::uint32_t) {
        const EditionRecord& expected = in_memory.records[n++];
        EditionRecord alone;
        std::string e;
        if (r.line != expected.line || r.id_value != expected.id_value ||
            !file.read_record(index, r.id_value, alone, e) ||
            alone.place != expected.place) {
          std::abort();
        }
        return true;
      },
      error);
  if (!read || n != index.lines) std::abort();
  return 0;
}
