// The wild-card comparison, through the matcher and through the VGSTAR entry.
#include "vgstar/vgstar_compare.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "shared/fixed_text.h"

namespace blz::vgstar {
namespace {

struct Case {
  std::string pattern;  // padded with spaces to 20
  std::string text;     // padded with spaces to 80
  char answer;
};

// Shows bytes outside printable ASCII as \xNN, so that test names stay text.
std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << '"' << shown(c.pattern) << "\" ~ \"" << shown(c.text) << "\" -> "
            << c.answer;
}

char ask(const std::string& pattern, const std::string& text) {
  Text<kPatternWidth> p(pattern);
  Text<kTextWidth> t(text);
  return vgstar_compare(p.data(), t.data());
}

class VgstarCase : public ::testing::TestWithParam<Case> {};

TEST_P(VgstarCase, Answers) {
  const Case& c = GetParam();
  EXPECT_EQ(ask(c.pattern, c.text), c.answer);
}

const std::string k20Stars(20, '\0');

INSTANTIATE_TEST_SUITE_P(
    WildCards, VgstarCase,
    ::testing::Values(
        // "*" alone matches everything, also an all-blank text.
        Case{"*", "", 'J'}, Case{"*", "37040044KOELN", 'J'},
        Case{"*", std::string(80, 'X'), 'J'},
        // An all-blank pattern matches only an all-blank text.
        Case{"", "", 'J'}, Case{"", "A", 'N'}, Case{"", " A", 'N'},
        // Without wild cards: the same text followed by spaces only.
        Case{"ABC", "ABC", 'J'}, Case{"ABC", "ABCD", 'N'},
        Case{"ABC", "XABC", 'N'}, Case{"ABC", "abc", 'N'},
        // "?" is one character, the space behind the text included.
        Case{"ABC?", "ABCD", 'J'}, Case{"ABC?", "ABC", 'J'},
        Case{"ABC?", "ABCDE", 'N'}, Case{"?", "", 'J'}, Case{"A?C", "A C", 'J'},
        // Leading fixed part, contained piece, last piece at the end.
        Case{"3704*", "37040044KOELN", 'J'}, Case{"3704*", "3704", 'J'},
        Case{"3704*", "3705", 'N'}, Case{"3704*", "X3704", 'N'},
        Case{"*KOELN*", "37040044KOELN", 'J'}, Case{"*KOELN*", "KOELNER", 'J'},
        Case{"*KOELN*", "10000000BERLIN", 'N'}, Case{"*N", "BERLIN", 'J'},
        Case{"*N", "BERLINX", 'N'}, Case{"*AB", "ABXAB", 'J'},
        Case{"*AB", "ABX", 'N'}, Case{"*AAB", "AAAB", 'J'},
        Case{"*A?C", "ABCXABC", 'J'}, Case{"37?4*", "37040044KOELN", 'J'},
        Case{"37?4*", "3705", 'N'},
        // Backtracking after one and after several stars.
        Case{"*ABC*", "ABABC", 'J'}, Case{"*ABC*", "ABABD", 'N'},
        Case{"*A*BC", "ABXBC", 'J'}, Case{"*A*B*C", "XAYBZC", 'J'},
        Case{"*A*B*C", "XAYCZB", 'N'}, Case{"*AB*CD", "AXABYCCD", 'J'},
        Case{"*AB*CD", "ABCX", 'N'}, Case{"A*B*C", "ABBC", 'J'},
        Case{"A*B*C", "ACB", 'N'}, Case{"A**B", "AB", 'J'},
        Case{"*A*", "", 'N'}, Case{"**", "", 'J'},
        // Text used up inside a piece: only stars may remain. A "?" left over
        // there does not match the spaces behind the text.
        Case{"*AB*", "XAB", 'J'}, Case{"*AB?", "XAB", 'N'},
        // "@" makes "*", "?" and "@" literal and is dropped before anything
        // else.
        Case{"@*A", "*A", 'J'}, Case{"@*A", "XA", 'N'}, Case{"@*A", "*XA", 'N'},
        Case{"@@", "@", 'J'}, Case{"@@", "@@", 'N'}, Case{"@?", "?", 'J'},
        Case{"@?", "X", 'N'}, Case{"A@B", "AB", 'J'}, Case{"A@B", "A@B", 'N'},
        Case{"A@B*", "ABCDEF", 'J'}, Case{"A@B*", "AC", 'N'},
        Case{"@@*", "@XYZ", 'J'}, Case{"@@@*", "@*", 'J'},
        Case{"@@@*", "@X", 'N'}, Case{"@A@?", "A?", 'J'},
        // Position 20 is never prepared: "*", "?" and "@" there are literal.
        Case{"1234567890123456789*", "1234567890123456789*", 'J'},
        Case{"1234567890123456789*", "1234567890123456789X", 'N'},
        Case{"1234567890123456789?", "1234567890123456789X", 'N'},
        Case{"1234567890123456789@", "1234567890123456789@", 'J'},
        Case{"*23456789012345678*", "X23456789012345678XYZ", 'J'},
        // "@" in position 19 escapes the character moved in from 20.
        Case{"123456789012345678@*", "123456789012345678*", 'J'},
        Case{"123456789012345678@*", "123456789012345678X", 'N'},
        // Bytes 0 and 1 in a pattern act as "*" and "?".
        Case{std::string("A\0", 2), "AXYZ", 'J'},
        Case{std::string("A\x01"
                         "C",
                         3),
             "ABC", 'J'},
        Case{std::string("A\x01"
                         "C",
                         3),
             "ABBC", 'N'},
        Case{k20Stars, "", 'J'}, Case{k20Stars, std::string(80, 'Z'), 'J'},
        // Code page 437 bytes compare exactly ("ü" is 0x81).
        Case{"M\x81NCHEN", "M\x81NCHEN", 'J'},
        Case{"M\x81NCHEN", "MUENCHEN", 'N'},
        // Full 80-character text: the last character counts.
        Case{"*Y", std::string(79, 'X') + "Y", 'J'},
        Case{"*X", std::string(79, 'X') + "Y", 'N'}));

TEST(VgstarPieces, LiteralRunsBetweenTheWildCards) {
  using Pieces = std::vector<std::string>;
  struct PieceCase {
    std::string pattern;
    Pieces pieces;
  } cases[] = {
      {"*KOELN*", {"KOELN"}},
      {"3704*", {"3704"}},
      {"37?4*KOE?N", {"37", "4", "KOE", "N"}},
      // Trailing spaces of a piece go (they may lie behind the text);
      // leading and inner ones stay.
      {"* KOELN  *BONN", {" KOELN", "BONN"}},
      {"*  *", {}},
      {"*", {}},
      {"", {}},
      {"?", {}},
      // "@" escapes are literal characters of the piece.
      {"@*A*@?B", {"*A", "?B"}},
      {"A@B", {"AB"}},
      // Position 20 is literal; bytes 0 and 1 are wild cards.
      {"1234567890123456789*", {"1234567890123456789*"}},
      {std::string("AB\0CD\x01"
                   "E",
                   7),
       {"AB", "CD", "E"}},
  };
  for (const PieceCase& c : cases) {
    Text<kPatternWidth> p(c.pattern);
    EXPECT_EQ(literal_pieces(p.data()), c.pieces) << shown(c.pattern);
  }
}

// Whatever matches holds every piece before its trailing spaces: patterns
// and texts drawn from a small alphabet, so that stars, escapes, spaces and
// repeats meet often.
TEST(VgstarPieces, EveryMatchingTextHoldsEveryPiece) {
  std::mt19937 random(1316);
  const std::string pattern_chars = std::string("AB *?@", 6) + '\0';
  const std::string text_chars = "AB *?@";
  auto draw = [&](const std::string& from, std::size_t max) {
    std::string s(random() % (max + 1), ' ');
    for (char& c : s) c = from[random() % from.size()];
    return s;
  };
  int matches = 0;
  for (int round = 0; round < 200000; ++round) {
    Text<kPatternWidth> p(draw(pattern_chars, kPatternWidth));
    Text<kTextWidth> t(draw(text_chars, 12));
    if (vgstar_compare(p.data(), t.data()) != 'J') continue;
    ++matches;
    const std::string_view used = t.trimmed();
    for (const std::string& piece : literal_pieces(p.data())) {
      ASSERT_NE(used.find(piece), std::string_view::npos)
          << shown(p.str()) << " ~ " << shown(t.str()) << ": " << piece;
    }
  }
  EXPECT_GT(matches, 1000);  // the draw reaches matches at all
}

TEST(Vgstar, LeavesItsArgumentsUnchanged) {
  Text<kPatternWidth> pattern("@*A?*");
  Text<kTextWidth> text("*AB");
  const Text<kPatternWidth> pattern_before = pattern;
  const Text<kTextWidth> text_before = text;
  EXPECT_EQ(vgstar_compare(pattern.data(), text.data()), 'J');
  EXPECT_EQ(pattern, pattern_before);
  EXPECT_EQ(text, text_before);
}

// The program folder's VGSTAR.so, loaded by name the way callers load it.
TEST(VgstarProgram, CalledByNameSetsTheAnswerAndReturnsZero) {
  const std::string path = std::string(BLZ_PROGRAM_DIR) + "/VGSTAR.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Entry = int (*)(char*, char*, char*);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "VGSTAR"));
  ASSERT_NE(entry, nullptr);
  Text<kPatternWidth> pattern("*KOELN*");
  Text<kTextWidth> text("37040044KOELN");
  char answer = ' ';
  EXPECT_EQ(entry(pattern.data(), text.data(), &answer), 0);
  EXPECT_EQ(answer, 'J');
  text = "10000000BERLIN";
  EXPECT_EQ(entry(pattern.data(), text.data(), &answer), 0);
  EXPECT_EQ(answer, 'N');
  dlclose(handle);
}

}  // namespace
}  // namespace blz::vgstar
