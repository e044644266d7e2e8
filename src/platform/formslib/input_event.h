// What the terminal (or a script) delivers: a typed character, a key, or a
// pointer event, already decoded from the terminal's bytes.
#ifndef BLZ_PLATFORM_FORMSLIB_INPUT_EVENT_H_
#define BLZ_PLATFORM_FORMSLIB_INPUT_EVENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace blz::formslib {

enum class KeyId : std::uint8_t {
  kNone,
  kEsc,
  kEnter,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kFunction,  // number = 1-12
  kLetter,    // number = 'A'-'Z'; arrives with Alt
  kDigit,     // number = '0'-'9'; arrives with Alt
};

enum Modifier : std::uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

struct Key {
  KeyId id = KeyId::kNone;
  std::uint8_t number = 0;
  std::uint8_t modifiers = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

enum class Button : std::uint8_t { kLeft, kMiddle, kRight };

struct InputEvent {
  enum class Kind : std::uint8_t {
    kNone,
    kCharacter,  // `byte`: the CP437 byte typed
    kRefused,    // a character without a CP437 form (the library beeps)
    kKey,        // `key`
    kPress,      // pointer button pressed at row, column (1-based, 80 x 25)
    kRelease,    // pointer button released
  };
  Kind kind = Kind::kNone;
  unsigned char byte = 0;
  Key key;
  Button button = Button::kLeft;
  int row = 0, column = 0;

  static InputEvent character(unsigned char b) {
    InputEvent e;
    e.kind = Kind::kCharacter;
    e.byte = b;
    return e;
  }
  static InputEvent refused() {
    InputEvent e;
    e.kind = Kind::kRefused;
    return e;
  }
  static InputEvent of_key(KeyId id, std::uint8_t number = 0,
                           std::uint8_t modifiers = 0) {
    InputEvent e;
    e.kind = Kind::kKey;
    e.key = Key{id, number, modifiers};
    return e;
  }
  static InputEvent pointer(Kind kind, Button b, int row, int column) {
    InputEvent e;
    e.kind = kind;
    e.button = b;
    e.row = row;
    e.column = column;
    return e;
  }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// The PC keyboard code of a key: the character code with extended false for
// Esc (27), Tab (9), Backspace (8) and Enter (13); the BIOS scan code with
// extended true for the rest. nullopt for a key the PC keyboard has no code
// for (such a key is ignored).
struct PcCode {
  int code;
  bool extended;
};
std::optional<PcCode> pc_code(const Key& key);

// Keys by the names the scripted twin takes: "F3", "Esc", "Enter", "Tab",
// "Shift+Tab", "Backspace", "Up", "Down", "Left", "Right", "PgUp", "PgDn",
// "Home", "End", "Ins", "Del", "Alt+X", "Alt+7", "Alt+F4", "Ctrl+PgUp",
// "Shift+F2" ... (modifiers "Shift+", "Ctrl+", "Alt+" in any order and
// case). nullopt for a name it does not know.
std::optional<Key> key_by_name(std::string_view name);
// The name of a key as above (for test messages and the demo).
std::string key_name(const Key& key);

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_INPUT_EVENT_H_
