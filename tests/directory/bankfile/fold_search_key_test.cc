// Search-key folding: upper case, umlauts and ß spelled out, shifts, cursor.
#include "directory/bankfile/fold_search_key.h"

#include <gtest/gtest.h>

#include <string>

namespace blz::directory {
namespace {

struct Case {
  std::string before;  // padded with spaces to 80
  std::string after;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << '"' << c.before << '"';
}

class FoldCase : public ::testing::TestWithParam<Case> {};

TEST_P(FoldCase, Folds) {
  Text<80> work(GetParam().before);
  fold_search_key(work);
  EXPECT_EQ(work, Text<80>(GetParam().after)) << '"' << work.trimmed() << '"';
}

const std::string k79 = std::string(79, '.');

INSTANTIATE_TEST_SUITE_P(
    Texts, FoldCase,
    ::testing::Values(
        // Each of the seven characters, in code page 437.
        Case{"Stra\xe1"
             "e",
             "STRASSE"},
        Case{"\x8erzte", "AERZTE"}, Case{"K\x84se", "KAESE"},
        Case{"\x99l", "OEL"}, Case{"K\x94ln", "KOELN"},
        Case{"\x9a"
             "ber",
             "UEBER"},
        Case{"\x81"
             "ber",
             "UEBER"},
        Case{"37040044 M\x81nchen-S\x81\xe1", "37040044 MUENCHEN-SUESS"},
        // Only a-z change case; digits, punctuation and other accented
        // letters stay (é is 0x82, Ç is 0x80).
        Case{"caf\x82 & Co. 1-9/z", "CAF\x82 & CO. 1-9/Z"},
        Case{"\x80"
             "a",
             "\x80"
             "A"},
        Case{"", ""},
        // Already folded text does not change.
        Case{"37040044KOELN-MUELHEIM", "37040044KOELN-MUELHEIM"},
        // Position 80 is never replaced, neither upper nor lower case.
        Case{k79 + "\x81", k79 + "\x81"}, Case{k79 + "\x9a", k79 + "\x9a"},
        // At 79 the second letter goes into 80.
        Case{std::string(78, '.') + "\x84", std::string(78, '.') + "AE"},
        // A full text loses its last character for every expansion.
        Case{"\x81"
             "\xe1" +
                 std::string(76, 'x') + "YZ",
             "UESS" + std::string(76, 'X')},
        Case{std::string(79, 'a') + "b", std::string(79, 'A') + "B"}));

TEST(FoldSearchKey, ExpansionInTheSortCodeShiftsTheKeyText) {
  Text<80> work(
      "1234\x81"
      "678KOELN");
  fold_search_key(work);
  EXPECT_EQ(work.sub(0, 37), Text<37>("1234UE678KOELN").view());
}

struct CursorCase {
  std::string text;
  std::string cursor_before;
  std::string cursor_after;
};

class FoldCursor : public ::testing::TestWithParam<CursorCase> {};

// The cursor follows every expansion at or before it and wraps at 99.
TEST_P(FoldCursor, Follows) {
  Text<80> work(GetParam().text);
  Digits<2> cursor(GetParam().cursor_before);
  fold_search_key(work, &cursor);
  EXPECT_EQ(cursor, Digits<2>(GetParam().cursor_after));
}

INSTANTIATE_TEST_SUITE_P(
    Places, FoldCursor,
    ::testing::Values(CursorCase{"K\x94ln", "01", "01"},  // before the ö
                      CursorCase{"K\x94ln", "02", "03"},  // on the ö
                      CursorCase{"K\x94ln", "05", "06"},  // after it
                      CursorCase{"\x81\x81\x81", "03", "06"},
                      CursorCase{"\x81\x81\x81", "02", "04"},
                      CursorCase{"Koeln", "04", "04"},
                      CursorCase{"\x81", "99", "00"},
                      CursorCase{k79 + "\x81", "80", "80"}));

TEST(FoldSearchKey, OneArgumentFormLeavesNoCursorToFollow) {
  Text<80> a("\x81\x81");
  Text<80> b("\x81\x81");
  Digits<2> cursor("05");
  fold_search_key(a);
  fold_search_key(b, &cursor);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cursor, Digits<2>("07"));
}

// fold_text folds as the search key is folded, without a width: on a text
// that fits, both give the same; nothing is lost from a long one.
TEST(FoldText, FoldsLikeTheSearchKeyWithoutAWidth) {
  for (const char* t :
       {"Sparkasse K\x94ln",
        "Stra\xe1"
        "e 1-9/z",
        "n26 Bank", "caf\x82", "\x8e\x99\x9a\x84\x94\x81\xe1", ""}) {
    Text<80> work(t);
    fold_search_key(work);
    EXPECT_EQ(fold_text(t), work.trimmed()) << t;
  }
  const std::string umlauts(60, '\x81');
  EXPECT_EQ(fold_text(umlauts).size(), 120u);
}

// The engine's form of the fold (a table per byte) gives fold_text's
// result for every byte.
TEST(FoldText, TheEngineFoldIsTheSameFold) {
  const isam::TextFold& f = text_fold();
  EXPECT_TRUE(f.upper_ascii);
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    std::string by_table(1, byte);
    if (c >= 'a' && c <= 'z') by_table[0] = static_cast<char>(c - 'a' + 'A');
    for (const auto& [from, to] : f.spelled_out)
      if (from == byte) by_table = to;
    EXPECT_EQ(by_table, fold_text(std::string_view(&byte, 1))) << c;
  }
}

// needs_folding says whether the fold changes a text: every byte at every
// place of a 37-byte key (inside and after the sixteen-byte blocks it
// passes over), against the fold itself.
TEST(NeedsFolding, TrueExactlyWhenTheFoldChangesTheText) {
  const std::string plain = "10020030KOELN-INNENSTADT 50667   1234";
  ASSERT_EQ(plain.size(), 37u);
  EXPECT_FALSE(needs_folding(plain));
  EXPECT_FALSE(needs_folding(""));
  for (int c = 1; c < 256; ++c)
    for (std::size_t at : {0u, 7u, 15u, 16u, 31u, 32u, 36u}) {
      std::string text = plain;
      text[at] = static_cast<char>(c);
      Text<80> work(text);
      fold_search_key(work);
      EXPECT_EQ(needs_folding(text), work.sub(0, 37) != text)
          << "byte " << c << " at " << at;
    }
}

}  // namespace
}  // namespace blz::directory
