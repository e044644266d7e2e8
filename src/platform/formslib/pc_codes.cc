// PC keyboard codes and key names.
#include <cctype>
#include <string>

#include "platform/formslib/input_event.h"

namespace blz::formslib {

namespace {

// BIOS scan codes of the letters A-Z (what Alt+letter reports).
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                 31, 20, 22, 47, 17, 45, 21, 44};

// Scan codes of F1-F12 plain, with Shift, Ctrl, Alt.
int function_code(int n, std::uint8_t mods) {
  if (n < 1 || n > 12) return -1;
  if (mods & kAlt) return n <= 10 ? 103 + n : 128 + n;   // 104-113, 139-140
  if (mods & kCtrl) return n <= 10 ? 93 + n : 126 + n;   // 94-103, 137-138
  if (mods & kShift) return n <= 10 ? 83 + n : 124 + n;  // 84-93, 135-136
  return n <= 10 ? 58 + n : 122 + n;                     // 59-68, 133-134
}

struct Named {
  const char* name;
  KeyId id;
};
constexpr Named kNames[] = {
    {"esc", KeyId::kEsc},           {"escape", KeyId::kEsc},
    {"enter", KeyId::kEnter},       {"return", KeyId::kEnter},
    {"tab", KeyId::kTab},           {"backspace", KeyId::kBackspace},
    {"bs", KeyId::kBackspace},      {"up", KeyId::kUp},
    {"down", KeyId::kDown},         {"left", KeyId::kLeft},
    {"right", KeyId::kRight},       {"pgup", KeyId::kPageUp},
    {"pageup", KeyId::kPageUp},     {"pgdn", KeyId::kPageDown},
    {"pagedown", KeyId::kPageDown}, {"home", KeyId::kHome},
    {"end", KeyId::kEnd},           {"ins", KeyId::kInsert},
    {"insert", KeyId::kInsert},     {"del", KeyId::kDelete},
    {"delete", KeyId::kDelete},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<PcCode> pc_code(const Key& k) {
  const bool ctrl = k.modifiers & kCtrl, alt = k.modifiers & kAlt,
             shift = k.modifiers & kShift;
  switch (k.id) {
    case KeyId::kNone: return std::nullopt;
    case KeyId::kEsc: return PcCode{27, false};
    case KeyId::kEnter: return PcCode{13, false};
    case KeyId::kBackspace: return PcCode{8, false};
    case KeyId::kTab:
      if (shift) return PcCode{15, true};
      return PcCode{9, false};
    case KeyId::kFunction: {
      int c = function_code(k.number, k.modifiers);
      if (c < 0) return std::nullopt;
      return PcCode{c, true};
    }
    case KeyId::kLetter:
      if (!alt || k.number < 'A' || k.number > 'Z') return std::nullopt;
      return PcCode{kLetterScan[k.number - 'A'], true};
    case KeyId::kDigit:
      if (!alt || k.number < '0' || k.number > '9') return std::nullopt;
      return PcCode{k.number == '0' ? 129 : 119 + (k.number - '0'), true};
    default: break;
  }
  // Cursor and edit keys: plain and with Ctrl; with Alt the PC has other
  // codes the program never uses, so they count as no key.
  if (alt) return std::nullopt;
  struct Edit {
    KeyId id;
    int plain, with_ctrl;
  };
  static constexpr Edit kEdit[] = {
      {KeyId::kUp, 72, 141},     {KeyId::kDown, 80, 145},
      {KeyId::kLeft, 75, 115},   {KeyId::kRight, 77, 116},
      {KeyId::kPageUp, 73, 132}, {KeyId::kPageDown, 81, 118},
      {KeyId::kHome, 71, 119},   {KeyId::kEnd, 79, 117},
      {KeyId::kInsert, 82, 146}, {KeyId::kDelete, 83, 147},
  };
  for (const Edit& e : kEdit)
    if (e.id == k.id) return PcCode{ctrl ? e.with_ctrl : e.plain, true};
  return std::nullopt;
}

std::optional<Key> key_by_name(std::string_view name) {
  Key k;
  std::string rest = lower(name);
  for (;;) {
    if (rest.rfind("shift+", 0) == 0) {
      k.modifiers |= kShift;
      rest.erase(0, 6);
    } else if (rest.rfind("ctrl+", 0) == 0) {
      k.modifiers |= kCtrl;
      rest.erase(0, 5);
    } else if (rest.rfind("alt+", 0) == 0) {
      k.modifiers |= kAlt;
      rest.erase(0, 4);
    } else
      break;
  }
  for (const Named& n : kNames)
    if (rest == n.name) {
      k.id = n.id;
      return k;
    }
  if (rest.size() >= 2 && rest[0] == 'f' &&
      std::isdigit(static_cast<unsigned char>(rest[1]))) {
    int n = std::stoi(rest.substr(1));
    if (n < 1 || n > 12 || rest.size() > 3) return std::nullopt;
    k.id = KeyId::kFunction;
    k.number = static_cast<std::uint8_t>(n);
    return k;
  }
  if (rest.size() == 1 && (k.modifiers & kAlt)) {
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c >= 'a' && c <= 'z') {
      k.id = KeyId::kLetter;
      k.number = static_cast<std::uint8_t>(std::toupper(c));
      return k;
    }
    if (c >= '0' && c <= '9') {
      k.id = KeyId::kDigit;
      k.number = c;
      return k;
    }
  }
  return std::nullopt;
}

std::string key_name(const Key& k) {
  std::string out;
  if (k.modifiers & kCtrl) out += "Ctrl+";
  if (k.modifiers & kAlt) out += "Alt+";
  if (k.modifiers & kShift) out += "Shift+";
  switch (k.id) {
    case KeyId::kNone: return out + "None";
    case KeyId::kEsc: return out + "Esc";
    case KeyId::kEnter: return out + "Enter";
    case KeyId::kTab: return out + "Tab";
    case KeyId::kBackspace: return out + "Backspace";
    case KeyId::kUp: return out + "Up";
    case KeyId::kDown: return out + "Down";
    case KeyId::kLeft: return out + "Left";
    case KeyId::kRight: return out + "Right";
    case KeyId::kPageUp: return out + "PgUp";
    case KeyId::kPageDown: return out + "PgDn";
    case KeyId::kHome: return out + "Home";
    case KeyId::kEnd: return out + "End";
    case KeyId::kInsert: return out + "Ins";
    case KeyId::kDelete: return out + "Del";
    case KeyId::kFunction: return out + "F" + std::to_string(k.number);
    case KeyId::kLetter:
    case KeyId::kDigit: return out + static_cast<char>(k.number);
  }
  return out;
}

}  // namespace blz::formslib
