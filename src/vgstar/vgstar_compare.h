// The wild-card comparison.
//
// A pattern of 20 characters is compared with a text of 80 characters, both
// code page 437 and space-padded. In the pattern "*" stands for any sequence
// (also an empty one), "?" for exactly one character (a space included), and
// "@" makes a following "*", "?" or "@" literal; an "@" before anything else
// is dropped. The bytes 0 and 1 act as "*" and "?". The 20th pattern
// character is always taken literally. Trailing spaces of the text only mark
// where it ends: "ABC?" matches "ABC", "ABC" does not match "ABCD".
#ifndef BLZ_VGSTAR_VGSTAR_COMPARE_H_
#define BLZ_VGSTAR_VGSTAR_COMPARE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace blz::vgstar {

inline constexpr std::size_t kPatternWidth = 20;
inline constexpr std::size_t kTextWidth = 80;

// Takes 20 pattern bytes and 80 text bytes (neither needs a terminator and
// neither is changed). Returns 'J' when the text matches, 'N' otherwise.
// Bounded work, no allocation; the only state kept between calls is the
// preparation of the last pattern, which changes no answer.
char vgstar_compare(const char* pattern20, const char* text80);

// The literal pieces of a pattern: the runs of ordinary characters between
// its wild cards ("@" escapes already taken as literal characters), each
// without its trailing spaces, the empty ones left out. Every text that
// matches holds each piece somewhere before its trailing spaces, so a
// search may pass over a text that lacks one without comparing it. A
// pattern without pieces ("*", all blank) gives none.
std::vector<std::string> literal_pieces(const char* pattern20);

}  // namespace blz::vgstar

#endif  // BLZ_VGSTAR_VGSTAR_COMPARE_H_
