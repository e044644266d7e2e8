// libFuzzer target: whatever bytes a terminal sends, the key decoder gives
// well-formed events, takes every byte, never loops, and gives the same
// events however the bytes are split into reads. Byte 0 of the input picks
// the terminal description (none, xterm, rxvt, the Linux console) and the
// character set, byte 1 the size of the reads; the rest is the input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/formslib/key_decoder.h"

#define NCURSES_NOMACROS 1
#include <ncursesw/term.h>

using namespace blz::formslib;

namespace {

// Decoders holding the key strings of each description, in both
// character sets; built once, copied for every input.
const std::vector<KeyDecoder>& prototypes() {
  static const std::vector<KeyDecoder> all = [] {
    std::vector<KeyDecoder> v;
    const char* terms[] = {nullptr, "xterm-256color", "rxvt", "linux"};
    int fd = open("/dev/null", O_RDWR);
    for (const char* term : terms)
      for (bool utf8 : {true, false}) {
        KeyDecoder d(utf8);
        int err = 0;
        if (term && setupterm(term, fd, &err) == 0) {
          d.add_terminfo_keys();
          del_curterm(cur_term);
        }
        v.push_back(d);
      }
    close(fd);
    return v;
  }();
  return all;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void check_event(const InputEvent& e) {
  using Kind = InputEvent::Kind;
  check(e.kind != Kind::kNone);  // bytes of no meaning are never handed out
  if (e.kind != Kind::kKey) return;
  check(e.key.id != KeyId::kNone);
  check((e.key.modifiers & ~(kShift | kAlt | kCtrl)) == 0);
  if (e.key.id == KeyId::kFunction)
    check(e.key.number >= 1 && e.key.number <= 12);
  if (e.key.id == KeyId::kLetter)
    check(e.key.number >= 'A' && e.key.number <= 'Z');
  if (e.key.id == KeyId::kDigit)
    check(e.key.number >= '0' && e.key.number <= '9');
}

// Every event, reading `bytes` `step` bytes at a time and taking what is
// there as it is only after the last read.
std::vector<InputEvent> decode_in_reads(KeyDecoder d, std::string_view bytes,
                                        std::size_t step) {
  std::vector<InputEvent> out;
  InputEvent e;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    d.feed(bytes.substr(at, step));
    while (d.next(e, false) == KeyDecoder::Result::kEvent) out.push_back(e);
  }
  while (d.next(e, true) == KeyDecoder::Result::kEvent) out.push_back(e);
  check(d.empty());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  const std::vector<KeyDecoder>& all = prototypes();
  const KeyDecoder& prototype = all[data[0] % all.size()];
  const std::size_t step = data[1] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2),
                               size - 2);

  std::vector<InputEvent> whole =
      decode_in_reads(prototype, bytes, bytes.size() + 1);
  for (const InputEvent& e : whole) check_event(e);
  check(decode_in_reads(prototype, bytes, step) == whole);

  // The ESC delay running out after each read: other events, as valid.
  KeyDecoder d = prototype;
  InputEvent e;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    d.feed(bytes.substr(at, step));
    while (d.next(e, true) == KeyDecoder::Result::kEvent) check_event(e);
    check(d.empty());
  }
  return 0;
}
