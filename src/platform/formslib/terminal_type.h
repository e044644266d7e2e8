// Which terminal description a terminal type gets.
//
// The list is drawn through the terminal's description (terminfo). A type
// the machine has no description for, or one that cannot place the cursor
// ("dumb"), cannot show it: the forms library refuses to start on it and the
// blzwahl command refuses before it starts anything, both with the notice
// below. A type that begins with "xterm-" (a newer terminal whose entry is
// not installed, such as xterm-ghostty or xterm-kitty) speaks xterm's
// language: it is given xterm-256color, with a one-line notice.
#ifndef BLZ_PLATFORM_FORMSLIB_TERMINAL_TYPE_H_
#define BLZ_PLATFORM_FORMSLIB_TERMINAL_TYPE_H_

#include <string>
#include <string_view>

namespace blz::formslib {

inline constexpr char kStandInType[] = "xterm-256color";

struct TerminalType {
  enum class Kind {
    kKnown,    // its own description serves
    kStandIn,  // xterm-256color stands in for it
    kUnusable  // none serves
  };
  Kind kind = Kind::kUnusable;
  // The description to use (kKnown: the type itself; kStandIn:
  // xterm-256color); empty for kUnusable.
  std::string description;
  // For kStandIn and kUnusable: one German line (UTF-8, no newline) naming
  // the type and, when unusable, what to do.
  std::string notice;
};

// Whether tigetstr's answer `s` is a string: null means the description has
// no such capability, (char*)-1 that it is not a string one.
inline bool is_string_capability(const char* s) {
  // The cast is curses' own answer for "no string".
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// `term`: the terminal type as set ($TERM; null when unset).
TerminalType choose_terminal_type(const char* term);

// Whether `name` can be a terminal type at all: 1 to 64 letters, digits
// and "-_.+" (never a path). Other names are never looked up.
bool plausible_terminal_type(std::string_view name);

// What the machine's description of `name` is good for.
enum class Description { kMissing, kNoCursor, kServes };
Description describe(const std::string& name);

// The type as a notice shows it: at most 40 bytes of it, control
// characters and bytes that are no UTF-8 as \xHH.
std::string shown_terminal_type(std::string_view term);

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_TERMINAL_TYPE_H_
