#include "platform/formslib/key_decoder.h"

#include <cctype>
#include <string>

#include "shared/cp437.h"

#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

namespace blz::formslib {

namespace {

constexpr unsigned char kEscape = 0x1B;

InputEvent key_event(KeyId id, int number = 0, int modifiers = 0) {
  return InputEvent::of_key(id, static_cast<std::uint8_t>(number),
                            static_cast<std::uint8_t>(modifiers));
}

InputEvent nothing() { return InputEvent{}; }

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

// The key of a "CSI n ~" sequence (also rxvt's n ^, n $, n @).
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
    default: return nothing();
  }
}

// The key of a CSI or SS3 sequence ending in a letter.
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
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
    add(s, Key{k.id, static_cast<std::uint8_t>(k.number),
               static_cast<std::uint8_t>(k.modifiers)});
  }
  // kf1-kf12 plain, kf13-24 Shift, kf25-36 Ctrl, kf37-48 Ctrl+Shift,
  // kf49-60 Alt: the xterm numbering that the descriptions follow.
  static const int kGroupModifiers[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt};
  for (int n = 1; n <= 60; ++n) {
    std::string cap = "kf" + std::to_string(n);
    char* s = tigetstr(cap.data());
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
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
  Result r = match_table(at, flush, e, used);
  if (r != Result::kEmpty) return r;
  const unsigned char c = static_cast<unsigned char>(buffer_[at]);
  if (c == kEscape) return decode_escape(at, flush, e, used);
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
  const std::size_t n = buffer_.size() - at;
  auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(buffer_[at + i]);
  };
  // Takes everything so far as one unknown sequence.
  auto swallow = [&](std::size_t count) {
    e = nothing();
    used = count;
    return Result::kEvent;
  };
  if (n == 1) {
    if (!flush) return Result::kNeedMore;
    e = key_event(KeyId::kEsc);
    used = 1;
    return Result::kEvent;
  }
  const unsigned char c1 = byte(1);

  if (c1 == '[' && n >= 3 && byte(2) == '<') {  // SGR pointer report
    int values[3] = {0, 0, 0};
    int index = 0;
    for (std::size_t i = 3; i < n; ++i) {
      unsigned char c = byte(i);
      if (std::isdigit(c)) {
        values[index] = values[index] * 10 + (c - '0');
        if (values[index] > 100000) return swallow(i + 1);
      } else if (c == ';' && index < 2) {
        ++index;
      } else if ((c == 'M' || c == 'm') && index == 2) {
        e = pointer_event(values[0], values[1], values[2], c == 'm');
        used = i + 1;
        return Result::kEvent;
      } else {
        return swallow(i + 1);
      }
    }
    return flush ? swallow(n) : Result::kNeedMore;
  }
  if (c1 == '[' && n >= 3 && byte(2) == 'M') {  // X10 pointer report
    if (n < 6) return flush ? swallow(n) : Result::kNeedMore;
    e = pointer_event(byte(3) - 32, byte(4) - 32, byte(5) - 32, false);
    used = 6;
    return Result::kEvent;
  }
  if (c1 == '[' && n >= 3 && byte(2) == '[') {  // Linux console F1-F5
    if (n < 4) return flush ? swallow(n) : Result::kNeedMore;
    unsigned char f = byte(3);
    e = f >= 'A' && f <= 'E' ? key_event(KeyId::kFunction, f - 'A' + 1)
                             : nothing();
    used = 4;
    return Result::kEvent;
  }
  if (c1 == '[' || c1 == 'O') {
    // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte
    // 0x40-0x7E. SS3: optional digits, then the final byte.
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    bool has_digit = false, private_marker = false;
    for (std::size_t i = 2; i < n; ++i) {
      unsigned char c = byte(i);
      if (c >= '0' && c <= '9') {
        if (count == 0) count = 1;
        if (count <= 4 && params[count - 1] < 10000)
          params[count - 1] = params[count - 1] * 10 + (c - '0');
        has_digit = true;
      } else if (c == ';') {
        if (count == 0) count = 1;
        ++count;
      } else if (c >= 0x3C && c <= 0x3F) {
        private_marker = true;
      } else if (c >= 0x20 && c <= 0x2F) {
        private_marker = true;  // intermediates: no key uses them
      } else if (c >= 0x40 && c <= 0x7E) {
        used = i + 1;
        if (private_marker) return swallow(used);
        int first = count >= 1 ? params[0] : 0;
        int mods = modifiers_of(count >= 2 ? params[1] : 0);
        if (c1 == 'O' && has_digit && count == 1) mods = modifiers_of(first);
        if (c == '~')
          e = tilde_key(first, mods);
        else if (c == '^')
          e = tilde_key(first, mods | kCtrl);
        else if (c == '$')
          e = tilde_key(first, mods | kShift);
        else if (c == '@')
          e = tilde_key(first, mods | kCtrl | kShift);
        else
          e = letter_key(c, mods);
        return Result::kEvent;
      } else {
        return swallow(i);  // not a sequence after all
      }
    }
    if (!flush) return Result::kNeedMore;
    // "ESC [" or "ESC O" alone: Alt with that character, which is no key.
    return swallow(n);
  }

  // ESC before another key: that key with Alt.
  if (c1 == kEscape) {
    InputEvent inner;
    std::size_t inner_used = 0;
    Result r = decode(at + 1, flush, inner, inner_used);
    if (r == Result::kNeedMore) return r;
    if (inner.kind == InputEvent::Kind::kKey && inner.key.id == KeyId::kEsc &&
        inner_used == 1) {
      e = key_event(KeyId::kEsc);  // two Esc presses
      used = 1;
      return Result::kEvent;
    }
    if (inner.kind == InputEvent::Kind::kKey) {
      e = inner;
      e.key.modifiers |= kAlt;
    } else {
      e = nothing();
    }
    used = 1 + inner_used;
    return Result::kEvent;
  }
  InputEvent inner;
  std::size_t inner_used = 0;
  Result r = decode(at + 1, flush, inner, inner_used);
  if (r == Result::kNeedMore) return r;
  used = 1 + inner_used;
  if (inner.kind == InputEvent::Kind::kCharacter) {
    unsigned char ch = inner.byte;
    if (std::isalpha(ch) && ch < 0x80)
      e = key_event(KeyId::kLetter, std::toupper(ch), kAlt);
    else if (std::isdigit(ch))
      e = key_event(KeyId::kDigit, ch, kAlt);
    else
      e = nothing();
  } else if (inner.kind == InputEvent::Kind::kKey) {
    e = inner;
    e.key.modifiers |= kAlt;
  } else {
    e = nothing();
  }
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
