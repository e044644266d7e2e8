// Code page 437 and UTF-8.
//
// All texts the program shows or stores are code page 437 bytes. Terminals,
// command lines and exported files speak UTF-8. Every byte 0x00-0xFF has one
// Unicode character (0x01-0x1F and 0x7F as their CP437 glyphs, 0x00 as
// U+0000), and these characters map back to the same byte, so a round trip
// through UTF-8 never changes a byte.
#ifndef BLZ_SHARED_CP437_H_
#define BLZ_SHARED_CP437_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace blz {

// The Unicode character shown for a CP437 byte.
char32_t cp437_to_unicode(unsigned char byte);

// The CP437 byte for a Unicode character, or -1 when it has no CP437 form.
int unicode_to_cp437(char32_t cp);

// Appends the UTF-8 form of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);

// True for the control characters U+0000-U+001F and U+007F-U+009F.
bool is_control(char32_t cp);
// Appends `cp` as a message quotes it: its UTF-8 form, but a control
// character as \xHH, so that no message carries one raw to the terminal.
void append_shown(std::string& out, char32_t cp);
// A text from outside (an argument, a file name; UTF-8 or not) as a message
// quotes it: control characters, and bytes that are no UTF-8, as \xHH.
std::string shown_in_message(std::string_view text);

// Decodes one UTF-8 character starting at `s[pos]` and advances `pos` past
// it. Returns false (and advances by one byte) for a malformed, overlong or
// truncated sequence or a surrogate.
bool decode_utf8(std::string_view s, std::size_t& pos, char32_t& cp);

// CP437 bytes to UTF-8.
std::string cp437_to_utf8(std::string_view cp437);

// UTF-8 to CP437. Returns false when the input is not valid UTF-8 or holds a
// character without a CP437 form; `bad_offset` (if given) then receives the
// byte offset of the offending character and `out` holds what was converted
// before it.
bool utf8_to_cp437(std::string_view utf8, std::string& out,
                   std::size_t* bad_offset = nullptr);

// ISO-8859-1 bytes to CP437, with the same failure rule as utf8_to_cp437.
bool latin1_to_cp437(std::string_view latin1, std::string& out,
                     std::size_t* bad_offset = nullptr);

}  // namespace blz

#endif  // BLZ_SHARED_CP437_H_
