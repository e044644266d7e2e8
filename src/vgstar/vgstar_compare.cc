#include "vgstar/vgstar_compare.h"

#include <cstring>

namespace blz::vgstar {
namespace {

// Marker bytes of the prepared pattern.
constexpr unsigned char kAnySequence = 0;
constexpr unsigned char kAnyOne = 1;

constexpr std::size_t kP = kPatternWidth;
constexpr std::size_t kT = kTextWidth;

bool is_escapable(unsigned char c) { return c == '*' || c == '?' || c == '@'; }

// Copies the pattern into p[1..20] and turns its wild cards into markers.
// Position 20 is never looked at, so whatever stands there stays literal.
void prepare_pattern(const char* pattern20, unsigned char* p) {
  std::memcpy(p + 1, pattern20, kP);
  std::size_t pos = 1;
  while (pos <= kP - 1) {
    unsigned char c = p[pos];
    if (c == '@') {
      std::memmove(p + pos, p + pos + 1, kP - pos);
      p[kP] = ' ';
      // An escaped "*", "?" or "@" stays as it is; anything else that moved
      // here is looked at again as an ordinary pattern character.
      if (is_escapable(p[pos])) ++pos;
    } else {
      if (c == '*')
        p[pos] = kAnySequence;
      else if (c == '?')
        p[pos] = kAnyOne;
      ++pos;
    }
  }
}

// Of the `width` bytes at `s`, the last position (counted from 1) from 2 to
// `width` that is not a space, else 1.
std::size_t used_length(const unsigned char* s, std::size_t width) {
  // Texts are mostly trailing spaces: skip them eight at a time.
  static constexpr unsigned char kSpaces[8] = {' ', ' ', ' ', ' ',
                                               ' ', ' ', ' ', ' '};
  std::size_t pos = width;
  while (pos >= 9 && std::memcmp(s + pos - 8, kSpaces, 8) == 0) pos -= 8;
  for (; pos >= 2; --pos) {
    if (s[pos - 1] != ' ') return pos;
  }
  return 1;
}

// The prepared form of the pattern last seen. A search compares one pattern
// with many texts; keeping its preparation changes no answer.
struct PreparedPattern {
  char raw[kP];
  unsigned char p[kP + 1];
  std::size_t pl = 0;
  bool valid = false;
};

const PreparedPattern& prepared(const char* pattern20) {
  thread_local PreparedPattern last;
  if (!last.valid || std::memcmp(last.raw, pattern20, kP) != 0) {
    std::memcpy(last.raw, pattern20, kP);
    prepare_pattern(pattern20, last.p);
    last.pl = used_length(last.p + 1, kP);
    last.valid = true;
  }
  return last;
}

bool matches_one(unsigned char pc, unsigned char tc) {
  return pc == tc || pc == kAnyOne;
}

// The text is used up at pattern position i: it matches when only stars
// are left of the pattern.
char only_stars_from(const unsigned char* p, std::size_t i, std::size_t pl) {
  for (; i <= pl; ++i) {
    if (p[i] != kAnySequence) return 'N';
  }
  return 'J';
}

// The pattern is used up but text is left: it matches when the last piece
// (after the last star) matches the end of the text.
char last_piece_ends(const unsigned char* p, std::size_t pl,
                     const unsigned char* text, std::size_t tl) {
  std::size_t i = pl;
  std::size_t k = tl;
  while (i >= 1 && k >= 1) {
    if (p[i] == kAnySequence) return 'J';
    if (!matches_one(p[i], text[k - 1])) return 'N';
    --i;
    --k;
  }
  return 'N';  // not reached: a star always lies before the last piece
}

}  // namespace

// Above the complexity limit on purpose: the anchored start, the pieces between
// stars and the anchored end, in one pass over pattern and text.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
char vgstar_compare(const char* pattern20, const char* text80) {
  // Positions are counted from 1: p[1..20] is the prepared pattern, and t
  // is read as t[k] = text80[k - 1].
  const PreparedPattern& prep = prepared(pattern20);
  const unsigned char* p = prep.p;
  const std::size_t pl = prep.pl;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(text80);
  auto t = [text](std::size_t k) { return text[k - 1]; };

  // Anchored start: the pattern up to its first star must match the text's
  // beginning position by position.
  std::size_t i = 1;
  std::size_t k = 1;
  while (i <= pl) {
    if (matches_one(p[i], t(k))) {
      ++i;
      ++k;
    } else if (p[i] == kAnySequence) {
      break;
    } else {
      return 'N';
    }
  }
  // The text length is needed only from here on, so a mismatch in the
  // leading fixed part never scans the text's trailing spaces.
  const std::size_t tl = used_length(text, kT);
  if (i > pl) return k > tl ? 'J' : 'N';

  // A star at i: find each further piece at the earliest place after the
  // previous one, trying one text position further on every mismatch.
  if (i == pl) return 'J';
  ++i;
  std::size_t bi = i;
  std::size_t bk = k;
  for (;;) {
    // At the start of a piece that begins with an ordinary character, every
    // text position up to its next occurrence would fail at once: go there.
    if (i == bi && p[i] > kAnyOne && p[i] != t(k)) {
      if (k >= tl) return 'N';
      const void* next = std::memchr(text + k, p[i], tl - k);
      if (next == nullptr) return 'N';
      k = static_cast<std::size_t>(static_cast<const unsigned char*>(next) -
                                   text) +
          1;
      bk = k;
    }
    if (matches_one(p[i], t(k))) {
      ++i;
      ++k;
      if (i > pl || k > tl) break;
    } else if (p[i] == kAnySequence) {
      if (i == pl) return 'J';
      ++i;
      bi = i;
      bk = k;
    } else {
      i = bi;
      k = bk + 1;
      if (k > tl) return 'N';
      bk = k;
    }
  }

  return k > tl ? only_stars_from(p, i, pl) : last_piece_ends(p, pl, text, tl);
}

std::vector<std::string> literal_pieces(const char* pattern20) {
  const PreparedPattern& prep = prepared(pattern20);
  std::vector<std::string> pieces;
  std::string piece;
  auto finish = [&] {
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    if (!piece.empty()) pieces.push_back(piece);
    piece.clear();
  };
  for (std::size_t i = 1; i <= prep.pl; ++i) {
    if (prep.p[i] == kAnySequence || prep.p[i] == kAnyOne) {
      finish();
    } else {
      piece += static_cast<char>(prep.p[i]);
    }
  }
  finish();
  return pieces;
}

}  // namespace blz::vgstar
