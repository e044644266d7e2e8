// Turns the bytes a terminal sends into input events.
//
// Known sequences come from two places: the terminal description in use
// (add_terminfo_keys: the key strings of terminfo, extended ones such as
// kPRV5, kNXT5 and kf13-kf60 included) and a built-in parser for the
// sequences xterm-like terminals, the Linux console, rxvt and tmux send
// (CSI and SS3 keys with modifiers, ESC [1~ / ESC [4~ for Home and End,
// ESC [[A for the console's F1, rxvt's ESC [2$ / ESC [5^ / ESC Oa forms of
// Shift, Ctrl and Ctrl+Shift), which catches what a description lacks.
// Alt arrives as ESC in front of a key. Pointer reports: SGR 1006
// (ESC [ < b ; x ; y M/m) and the older X10 form (ESC [ M b x y).
// A sequence that means no key is skipped whole, and never takes a byte of
// the key after it.
// Characters are UTF-8 (or Latin-1 when the locale is not UTF-8) and come
// out as CP437 bytes; one without a CP437 form comes out as kRefused.
//
// The decoder never blocks: when the bytes so far may be the start of a
// longer sequence it asks for more; the caller waits a short while (the
// ESC delay) and then calls next(..., true) to take what is there as it is.
#ifndef BLZ_PLATFORM_FORMSLIB_KEY_DECODER_H_
#define BLZ_PLATFORM_FORMSLIB_KEY_DECODER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formslib/input_event.h"

namespace blz::formslib {

class KeyDecoder {
 public:
  enum class Result { kEvent, kNeedMore, kEmpty };

  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // The key strings of the terminal description set up by setupterm or
  // newterm (the current one).
  void add_terminfo_keys();
  // One sequence; later additions of the same bytes win.
  void add(std::string_view sequence, Key key);
  std::size_t known_sequences() const { return table_.size(); }

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next event. `flush`: no more bytes will follow soon, so a lone ESC
  // is the Esc key and an unfinished sequence is taken as it is.
  Result next(InputEvent& event, bool flush);
  bool empty() const { return buffer_.empty(); }
  void clear() { buffer_.clear(); }

  // Decodes all of `bytes` at once (for tests): every event, flushing at
  // the end.
  std::vector<InputEvent> decode_all(std::string_view bytes);

 private:
  struct Entry {
    std::string bytes;
    Key key;
  };
  // Decodes from buffer_[at]; on kEvent sets `used` to the bytes taken.
  Result decode(std::size_t at, bool flush, InputEvent& e, std::size_t& used);
  // From an ESC: a sequence, the Esc key, or Alt with the key after it.
  Result decode_escape(std::size_t at, bool flush, InputEvent& e,
                       std::size_t& used);
  // A key or pointer sequence from the ESC at `at` (the table, CSI, SS3);
  // kEmpty when the bytes there are no such sequence.
  Result decode_sequence(std::size_t at, bool flush, InputEvent& e,
                         std::size_t& used);
  // ESC before another key's bytes: that key with Alt.
  Result decode_alt(std::size_t at, bool flush, InputEvent& e,
                    std::size_t& used);
  Result match_table(std::size_t at, bool flush, InputEvent& e,
                     std::size_t& used);

  bool utf8_;
  std::string buffer_;
  std::vector<Entry> table_;
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_KEY_DECODER_H_
