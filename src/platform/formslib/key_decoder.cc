#include "platform/formslib/key_decoder.h"

#include <cctype>
#include <string>

#include "platform/formslib/terminal_type.h"
#include "shared/cp437.h"

#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

namespace blz::formslib {

namespace {

using Result = KeyDecoder::Result;

constexpr unsigned char kEscape = 0x1B;

InputEvent key_event(KeyId id, int number = 0, int modifiers = 0) {
  return InputEvent::of_key(id, static_cast<std::uint8_t>(number),
                            static_cast<std::uint8_t>(modifiers));
}

InputEvent nothing() { return InputEvent{}; }

unsigned char byte_at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// What a sequence parser made of the bytes from an ESC: kEvent with the
// event and the number of bytes it took (an event of kind kNone for bytes
// that mean no key), or kNeedMore while the bytes may still become one.
struct Parsed {
  Result result = Result::kNeedMore;
  InputEvent event;
  std::size_t used = 0;
};

Parsed taken(const InputEvent& e, std::size_t used) {
  return {Result::kEvent, e, used};
}
// Bytes that form no key: taken whole, so that none of them is typed.
Parsed skipped(std::size_t used) { return {Result::kEvent, nothing(), used}; }
// A sequence cut short: wait for its rest, or give it up when none comes.
Parsed unfinished(std::string_view s, bool flush) {
  return flush ? skipped(s.size()) : Parsed{};
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
int modifiers_of(int parameter) {
  if (parameter < 2) return 0;
  int bits = parameter - 1;
  int m = 0;
  if (bits & 1) m |= kShift;
  if (bits & (2 | 8)) m |= kAlt;
  if (bits & 4) m |= kCtrl;
  return m;
}

// The key of the number n in a "CSI n ~" sequence (also rxvt's n ^, n $,
// n @): the vt220 numbering of the editing and function keys.
InputEvent tilde_key(int n, int mods) {
  switch (n) {
    case 1:
    case 7: return key_event(KeyId::kHome, 0, mods);
    case 2: return key_event(KeyId::kInsert, 0, mods);
    case 3: return key_event(KeyId::kDelete, 0, mods);
    case 4:
    case 8: return key_event(KeyId::kEnd, 0, mods);
    case 5: return key_event(KeyId::kPageUp, 0, mods);
    case 6: return key_event(KeyId::kPageDown, 0, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return key_event(KeyId::kFunction, n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return key_event(KeyId::kFunction, n - 11, mods);
    case 23:
    case 24: return key_event(KeyId::kFunction, n - 12, mods);
    // F13-F20 of rxvt and the Linux console: Shift+F3 to Shift+F10 (their
    // Shift+F1 and Shift+F2 send F11 and F12).
    case 25:
    case 26: return key_event(KeyId::kFunction, n - 22, mods | kShift);
    case 28:
    case 29: return key_event(KeyId::kFunction, n - 23, mods | kShift);
    case 31:
    case 32:
    case 33:
    case 34: return key_event(KeyId::kFunction, n - 24, mods | kShift);
    default: return nothing();
  }
}

// The key of a CSI or SS3 sequence ending in a capital letter.
InputEvent letter_key(unsigned char final, int mods) {
  switch (final) {
    case 'A': return key_event(KeyId::kUp, 0, mods);
    case 'B': return key_event(KeyId::kDown, 0, mods);
    case 'C': return key_event(KeyId::kRight, 0, mods);
    case 'D': return key_event(KeyId::kLeft, 0, mods);
    case 'H': return key_event(KeyId::kHome, 0, mods);
    case 'F': return key_event(KeyId::kEnd, 0, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return key_event(KeyId::kFunction, final - 'P' + 1, mods);
    case 'Z': return key_event(KeyId::kTab, 0, mods | kShift);
    case 'M': return key_event(KeyId::kEnter, 0, mods);  // keypad Enter
    default: return nothing();
  }
}

// The event of a plain byte below 0x80 that is not ESC.
InputEvent ascii_event(unsigned char c) {
  switch (c) {
    case '\r':
    case '\n': return key_event(KeyId::kEnter);
    case '\t': return key_event(KeyId::kTab);
    case 0x7F:
    case 0x08: return key_event(KeyId::kBackspace);
    default: break;
  }
  if (c < 0x20) return nothing();  // other control characters
  return InputEvent::character(c);
}

// The pointer event of an SGR or X10 report; wheel turns become Up/Down.
InputEvent pointer_event(int b, int x, int y, bool release) {
  if (b < 0) return nothing();
  if (b & 32) return nothing();  // motion
  if (b & 64) {
    if (release) return nothing();
    return key_event((b & 1) ? KeyId::kDown : KeyId::kUp);
  }
  int which = b & 3;
  if (which == 3) release = true;  // X10 reports a release without its button
  Button button = which == 1   ? Button::kMiddle
                  : which == 2 ? Button::kRight
                               : Button::kLeft;
  return InputEvent::pointer(
      release ? InputEvent::Kind::kRelease : InputEvent::Kind::kPress, button,
      y, x);
}

// An event with Alt held: Alt+letter and Alt+digit from a typed letter or
// digit, the key itself with Alt added; anything else is no key.
InputEvent with_alt(const InputEvent& inner) {
  if (inner.kind == InputEvent::Kind::kCharacter) {
    const unsigned char ch = inner.byte;
    if (ch < 0x80 && std::isalpha(ch))
      return key_event(KeyId::kLetter, std::toupper(ch), kAlt);
    if (ch < 0x80 && std::isdigit(ch))
      return key_event(KeyId::kDigit, ch, kAlt);
    return nothing();
  }
  if (inner.kind != InputEvent::Kind::kKey) return nothing();
  InputEvent e = inner;
  e.key.modifiers |= kAlt;
  return e;
}

// --- the sequence families; `s` holds the bytes from the ESC on ----------

// A control sequence as terminals send it for keys and reports:
//   ESC [  marker?  parameters  intermediates  final
// The marker is one of < = > ? (SGR pointer reports use <); parameters are
// decimal numbers with ';' between them (':' separates sub-parameters,
// which no key here uses); intermediates are 0x20-0x2F; the final byte
// 0x40-0x7E. rxvt ends its Shift forms with '$', an intermediate byte
// elsewhere: without a marker and after at most one parameter, '$' is
// taken as the final byte.
struct ControlSequence {
  enum class State { kComplete, kUnfinished, kBroken };
  State state = State::kUnfinished;
  unsigned char marker = 0;
  int params[3] = {0, 0, 0};
  int count = 0;     // parameters given (an empty one counts)
  bool odd = false;  // intermediates, sub-parameters, a late marker or
                     // more than three parameters: no key has them
  unsigned char final = 0;
  std::size_t length = 0;  // bytes taken; when broken, those before the
                           // byte that cannot belong to it
};

// One byte of the parameters: a digit, ':' or ';'.
void add_parameter_byte(ControlSequence& c, unsigned char b) {
  if (c.count == 0) c.count = 1;
  if (b == ';') {
    ++c.count;
    if (c.count > 3) c.odd = true;
  } else if (b == ':') {
    c.odd = true;
  } else if (c.count <= 3) {
    int& p = c.params[c.count - 1];
    if (p < 100000) p = p * 10 + (b - '0');
  }
}

ControlSequence ended(ControlSequence c, ControlSequence::State state,
                      std::size_t length, unsigned char final = 0) {
  c.state = state;
  c.length = length;
  c.final = final;
  return c;
}

ControlSequence scan_control_sequence(std::string_view s) {
  using State = ControlSequence::State;
  ControlSequence c;
  bool intermediates = false;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const unsigned char b = byte_at(s, i);
    const bool parameter_byte = b >= '0' && b <= '?';
    const bool rxvt_shift_end =
        b == '$' && !intermediates && c.marker == 0 && c.count <= 1;
    if (parameter_byte && !intermediates && b <= ';') {
      add_parameter_byte(c, b);
    } else if (parameter_byte && !intermediates && i == 2) {
      c.marker = b;  // < = > ?
    } else if (parameter_byte) {
      c.odd = true;  // a late marker, or parameters after intermediates
    } else if ((b >= 0x40 && b <= 0x7E) || rxvt_shift_end) {
      return ended(c, State::kComplete, i + 1, b);
    } else if (b >= 0x20 && b <= 0x2F) {
      intermediates = c.odd = true;
    } else {
      return ended(c, State::kBroken, i);
    }
  }
  return ended(c, State::kUnfinished, s.size());
}

// SGR 1006 pointer report: ESC [ < button ; column ; row, then M for a
// press (a wheel turn, a motion) or m for a release.
Parsed sgr_pointer(const ControlSequence& c) {
  if ((c.final != 'M' && c.final != 'm') || c.count != 3 || c.odd)
    return skipped(c.length);
  return taken(
      pointer_event(c.params[0], c.params[1], c.params[2], c.final == 'm'),
      c.length);
}

// X10 pointer report: ESC [ M and three raw bytes, button, column and row,
// each plus 32; a release reports button 3.
Parsed x10_pointer(std::string_view s, bool flush) {
  if (s.size() < 6) return unfinished(s, flush);
  return taken(pointer_event(byte_at(s, 3) - 32, byte_at(s, 4) - 32,
                             byte_at(s, 5) - 32, false),
               6);
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
Parsed console_function(std::string_view s, bool flush) {
  if (s.size() < 4) return unfinished(s, flush);
  const unsigned char f = byte_at(s, 3);
  if (f >= 'A' && f <= 'E')
    return taken(key_event(KeyId::kFunction, f - '@'), 4);
  // Another final byte ends a sequence of no key; any other byte is not
  // part of it.
  return skipped(f >= 0x40 && f <= 0x7E ? 4 : 3);
}

// The key of a complete ESC [ n ; m final: the vt220 editing and function
// keys, n ~, with xterm's modifier m; rxvt's forms of the same keys, n ^
// (Ctrl), n $ (Shift) and n @ (Ctrl+Shift); cursor keys, Home, End, F1-F4
// and Shift+Tab ending in a capital letter (ESC [ 1 ; 5 A); rxvt's
// Shift+cursor keys ESC [ a to ESC [ d.
InputEvent csi_key(const ControlSequence& c) {
  const int n = c.count >= 1 ? c.params[0] : 0;
  const int mods = modifiers_of(c.count >= 2 ? c.params[1] : 0);
  switch (c.final) {
    case '~': return tilde_key(n, mods);
    case '^': return tilde_key(n, mods | kCtrl);
    case '$': return tilde_key(n, mods | kShift);
    case '@': return tilde_key(n, mods | kCtrl | kShift);
    case 'a':
    case 'b':
    case 'c':
    case 'd': return letter_key(c.final - 'a' + 'A', mods | kShift);
    default: return letter_key(c.final, mods);
  }
}

// Everything after ESC [: the X10 and SGR pointer reports, the console's
// F1-F5, and the keys of csi_key.
Parsed csi_sequence(std::string_view s, bool flush) {
  if (s.size() < 3) return unfinished(s, flush);
  if (s[2] == 'M') return x10_pointer(s, flush);
  if (s[2] == '[') return console_function(s, flush);
  const ControlSequence c = scan_control_sequence(s);
  switch (c.state) {
    case ControlSequence::State::kUnfinished: return unfinished(s, flush);
    case ControlSequence::State::kBroken: return skipped(c.length);
    case ControlSequence::State::kComplete: break;
  }
  if (c.marker == '<') return sgr_pointer(c);
  if (c.marker != 0 || c.odd) return skipped(c.length);
  return taken(csi_key(c), c.length);
}

// The key of the final byte of an SS3 sequence: as with CSI for cursor
// keys, Home, End, F1-F4 and keypad Enter; rxvt's Ctrl+cursor keys a to d;
// the keypad in application mode, j to y for * + , - . / 0-9 and X for =.
InputEvent ss3_final(unsigned char final, int mods) {
  if (final >= 'a' && final <= 'd')
    return letter_key(final - 'a' + 'A', mods | kCtrl);
  if (final >= 'j' && final <= 'y')
    return InputEvent::character(
        static_cast<unsigned char>("*+,-./0123456789"[final - 'j']));
  if (final == 'X') return InputEvent::character('=');
  return letter_key(final, mods);
}

// SS3 keys: ESC O, an optional xterm modifier (older xterms send
// ESC O 5 P for Ctrl+F1), and the final byte 0x40-0x7E.
Parsed ss3_sequence(std::string_view s, bool flush) {
  int modifier = 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const unsigned char b = byte_at(s, i);
    if (b == ';') {
      modifier = 0;
    } else if (b >= '0' && b <= '9') {
      if (modifier < 1000) modifier = modifier * 10 + (b - '0');
    } else if (b >= 0x40 && b <= 0x7E) {
      return taken(ss3_final(b, modifiers_of(modifier)), i + 1);
    } else {
      return skipped(i);  // not a sequence after all
    }
  }
  return unfinished(s, flush);
}

// The built-in reading of the sequence in `s` (from its ESC): CSI or SS3.
// kEmpty when `s` begins no such sequence.
Parsed builtin_sequence(std::string_view s, bool flush) {
  if (s.size() < 2) return flush ? Parsed{Result::kEmpty, {}, 0} : Parsed{};
  if (s[1] == '[') return csi_sequence(s, flush);
  if (s[1] == 'O') return ss3_sequence(s, flush);
  return {Result::kEmpty, {}, 0};
}

struct TerminfoKey {
  const char* capability;
  KeyId id;
  int number;
  int modifiers;
};

}  // namespace

void KeyDecoder::add(std::string_view sequence, Key key) {
  if (sequence.empty()) return;
  for (Entry& e : table_)
    if (e.bytes == sequence) {
      e.key = key;
      return;
    }
  table_.push_back({std::string(sequence), key});
}

void KeyDecoder::add_terminfo_keys() {
  static const TerminfoKey kKeys[] = {
      {"kcuu1", KeyId::kUp, 0, 0},
      {"kcud1", KeyId::kDown, 0, 0},
      {"kcub1", KeyId::kLeft, 0, 0},
      {"kcuf1", KeyId::kRight, 0, 0},
      {"khome", KeyId::kHome, 0, 0},
      {"kend", KeyId::kEnd, 0, 0},
      {"kich1", KeyId::kInsert, 0, 0},
      {"kdch1", KeyId::kDelete, 0, 0},
      {"kpp", KeyId::kPageUp, 0, 0},
      {"knp", KeyId::kPageDown, 0, 0},
      {"kcbt", KeyId::kTab, 0, kShift},
      {"kent", KeyId::kEnter, 0, 0},
      {"kbs", KeyId::kBackspace, 0, 0},
      {"kPRV5", KeyId::kPageUp, 0, kCtrl},
      {"kNXT5", KeyId::kPageDown, 0, kCtrl},
      {"kPRV3", KeyId::kPageUp, 0, kAlt},
      {"kNXT3", KeyId::kPageDown, 0, kAlt},
      {"kHOM5", KeyId::kHome, 0, kCtrl},
      {"kEND5", KeyId::kEnd, 0, kCtrl},
      {"kLFT5", KeyId::kLeft, 0, kCtrl},
      {"kRIT5", KeyId::kRight, 0, kCtrl},
      {"kUP5", KeyId::kUp, 0, kCtrl},
      {"kDN5", KeyId::kDown, 0, kCtrl},
      {"kUP3", KeyId::kUp, 0, kAlt},
      {"kDN3", KeyId::kDown, 0, kAlt},
  };
  for (const TerminfoKey& k : kKeys) {
    char* s = tigetstr(const_cast<char*>(k.capability));
    if (!is_string_capability(s)) continue;
    add(s, Key{k.id, static_cast<std::uint8_t>(k.number),
               static_cast<std::uint8_t>(k.modifiers)});
  }
  // kf1-kf12 plain, kf13-24 Shift, kf25-36 Ctrl, kf37-48 Ctrl+Shift,
  // kf49-60 Alt: the xterm numbering. rxvt and the Linux console number
  // them otherwise (their kf13 is Shift+F3, kf23 Ctrl+F1), and there the
  // built-in reading of the bytes, which knows their keys, wins.
  static const int kGroupModifiers[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt};
  for (int n = 1; n <= 60; ++n) {
    std::string cap = "kf" + std::to_string(n);
    char* s = tigetstr(cap.data());
    if (!is_string_capability(s)) continue;
    const std::string_view bytes(s);
    const Parsed builtin = builtin_sequence(bytes, true);
    if (builtin.result == Result::kEvent && builtin.used == bytes.size() &&
        builtin.event.kind == InputEvent::Kind::kKey)
      continue;
    int group = (n - 1) / 12;
    add(s, Key{KeyId::kFunction, static_cast<std::uint8_t>((n - 1) % 12 + 1),
               static_cast<std::uint8_t>(kGroupModifiers[group])});
  }
}

KeyDecoder::Result KeyDecoder::match_table(std::size_t at, bool flush,
                                           InputEvent& e, std::size_t& used) {
  std::string_view rest = std::string_view(buffer_).substr(at);
  const Entry* best = nullptr;
  bool longer_possible = false;
  for (const Entry& entry : table_) {
    if (rest.substr(0, entry.bytes.size()) == entry.bytes) {
      if (!best || entry.bytes.size() > best->bytes.size()) best = &entry;
    } else if (entry.bytes.size() > rest.size() &&
               std::string_view(entry.bytes).substr(0, rest.size()) == rest) {
      longer_possible = true;
    }
  }
  if (longer_possible && !flush) return Result::kNeedMore;
  if (!best) return Result::kEmpty;
  e = InputEvent::of_key(best->key.id, best->key.number, best->key.modifiers);
  used = best->bytes.size();
  return Result::kEvent;
}

KeyDecoder::Result KeyDecoder::decode(std::size_t at, bool flush, InputEvent& e,
                                      std::size_t& used) {
  if (at >= buffer_.size()) return Result::kEmpty;
  const unsigned char c = static_cast<unsigned char>(buffer_[at]);
  if (c == kEscape) return decode_escape(at, flush, e, used);
  Result r = match_table(at, flush, e, used);
  if (r != Result::kEmpty) return r;
  if (c < 0x80) {
    e = ascii_event(c);
    used = 1;
    return Result::kEvent;
  }
  if (!utf8_) {
    std::string out;
    bool ok = latin1_to_cp437(std::string_view(buffer_).substr(at, 1), out);
    e = ok ? InputEvent::character(static_cast<unsigned char>(out[0]))
           : InputEvent::refused();
    used = 1;
    return Result::kEvent;
  }
  // The length a UTF-8 lead byte announces; wait for the rest.
  std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (buffer_.size() - at < need && !flush) {
    bool continuing = true;
    for (std::size_t i = at + 1; i < buffer_.size(); ++i)
      continuing &= (static_cast<unsigned char>(buffer_[i]) & 0xC0) == 0x80;
    if (continuing) return Result::kNeedMore;
  }
  std::size_t pos = at;
  char32_t cp;
  if (!decode_utf8(buffer_, pos, cp)) {
    e = InputEvent::refused();
    used = pos - at;
    return Result::kEvent;
  }
  used = pos - at;
  int b = unicode_to_cp437(cp);
  e = b < 0 ? InputEvent::refused()
            : InputEvent::character(static_cast<unsigned char>(b));
  return Result::kEvent;
}

KeyDecoder::Result KeyDecoder::decode_escape(std::size_t at, bool flush,
                                             InputEvent& e, std::size_t& used) {
  Result r = decode_sequence(at, flush, e, used);
  if (r != Result::kEmpty) return r;
  if (at + 1 == buffer_.size()) {  // a lone ESC, and nothing more will come
    e = key_event(KeyId::kEsc);
    used = 1;
    return Result::kEvent;
  }
  return decode_alt(at, flush, e, used);
}

KeyDecoder::Result KeyDecoder::decode_sequence(std::size_t at, bool flush,
                                               InputEvent& e,
                                               std::size_t& used) {
  Result r = match_table(at, flush, e, used);
  if (r != Result::kEmpty) return r;
  const Parsed p =
      builtin_sequence(std::string_view(buffer_).substr(at), flush);
  if (p.result == Result::kEvent) {
    e = p.event;
    used = p.used;
  }
  return p.result;
}

// ESC before a character or a control key (ESC x: Alt+X), or before the
// ESC of a sequence (ESC ESC [ A: Alt+Up). ESC ESC before anything else is
// the Esc key, and the second ESC starts afresh.
KeyDecoder::Result KeyDecoder::decode_alt(std::size_t at, bool flush,
                                          InputEvent& e, std::size_t& used) {
  InputEvent inner;
  std::size_t inner_used = 0;
  const bool escape_next =
      static_cast<unsigned char>(buffer_[at + 1]) == kEscape;
  Result r = escape_next ? decode_sequence(at + 1, flush, inner, inner_used)
                         : decode(at + 1, flush, inner, inner_used);
  if (r == Result::kNeedMore) return r;
  if (r == Result::kEmpty) {
    e = key_event(KeyId::kEsc);
    used = 1;
    return Result::kEvent;
  }
  e = with_alt(inner);
  used = 1 + inner_used;
  return Result::kEvent;
}

KeyDecoder::Result KeyDecoder::next(InputEvent& event, bool flush) {
  for (;;) {
    std::size_t used = 0;
    Result r = decode(0, flush, event, used);
    if (r != Result::kEvent) return r;
    buffer_.erase(0, used);
    if (event.kind != InputEvent::Kind::kNone) return r;
    // Bytes that mean nothing: go on with what follows.
  }
}

std::vector<InputEvent> KeyDecoder::decode_all(std::string_view bytes) {
  feed(bytes);
  std::vector<InputEvent> out;
  InputEvent e;
  while (next(e, false) == Result::kEvent) out.push_back(e);
  while (next(e, true) == Result::kEvent) out.push_back(e);
  return out;
}

}  // namespace blz::formslib
