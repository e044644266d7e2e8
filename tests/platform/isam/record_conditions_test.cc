// The cheap condition of a search as engines test it: contained texts in
// byte ranges, folded or not, all of one entry or any entry.
#include "platform/isam/record_conditions.h"

#include <gtest/gtest.h>

namespace blz::isam {
namespace {

TEST(RecordConditionsTest, EntriesOfContainedTexts) {
  TextFold fold;
  fold.upper_ascii = true;
  fold.spelled_out = {{'\x94', "OE"}, {'\xe1', "SS"}};  // ö, ß
  TextFold upper;  // each byte into one
  upper.upper_ascii = true;
  TextFold other;  // a byte dropped, one replaced by one
  other.spelled_out = {{'-', ""}, {'\x81', "u"}};
  const std::string record =
      "0001Sparkasse K\x94ln  Stra\xe1"
      "e 5";
  struct Case {
    const char* what;
    std::vector<std::vector<Contained>> any_of;
    bool passes;
  } cases[] = {
      {"no condition", {}, true},
      {"plain, found", {{Contained{4, 30, "K\x94ln"}}}, true},
      {"plain is exact", {{Contained{4, 30, "KOELN"}}}, false},
      {"folded", {{Contained{4, 30, "SPARKASSE KOELN", &fold}}}, true},
      {"folded, sharp s", {{Contained{4, 40, "STRASSE 5", &fold}}}, true},
      {"folded, the rarest letter from an umlaut",
       {{Contained{4, 30, "OEL", &fold}}},
       true},
      // Every character there, but not in this order; one character absent.
      {"folded, out of order",
       {{Contained{4, 30, "KOELN SPARKASSE", &fold}}},
       false},
      {"folded, a character absent",
       {{Contained{4, 30, "SPARKASSE KOELNZ", &fold}}},
       false},
      {"outside the range", {{Contained{0, 10, "Sparkasse"}}}, false},
      {"range cut at the end", {{Contained{20, 500, "e 5"}}}, true},
      {"range beyond the end", {{Contained{500, 5, ""}}}, true},
      {"text longer than range", {{Contained{4, 3, "Spar"}}}, false},
      {"all of an entry",
       {{Contained{0, 4, "0001"}, Contained{4, 30, "Bank"}}},
       false},
      {"any entry",
       {{Contained{4, 30, "Bank"}}, {Contained{0, 4, "01"}}},
       true},
      // Matches at the very start and end of a range, and after a false
      // start on the probe byte.
      {"edges", {{Contained{4, 9, "Spark"}, Contained{4, 9, "kasse"}}}, true},
      {"false starts", {{Contained{0, 40, "asse K"}}}, true},
      // A text as long as its range (a BIC's first 8 characters, say).
      {"whole range, folded", {{Contained{4, 9, "SPARKASSE", &upper}}}, true},
      {"whole range, last byte differs",
       {{Contained{4, 9, "SPARKASSA", &upper}}},
       false},
      {"whole range, plain", {{Contained{4, 9, "Sparkasse"}}}, true},
      {"whole range, plain is exact", {{Contained{4, 9, "SPARKASSE"}}}, false},
      {"whole range cut at the end", {{Contained{25, 4, "e 5 "}}}, false},
      // An umlaut folds into two letters: the range holds more than its
      // length.
      {"range of an umlaut", {{Contained{14, 3, "KOE", &fold}}}, true},
  };
  for (const Case& c : cases) {
    RecordConditions conditions(c.any_of);
    EXPECT_EQ(conditions.may_pass(record), c.passes) << c.what;
    EXPECT_EQ(conditions.empty(), c.any_of.empty()) << c.what;
  }
  // A byte folded away, one folded into one other byte.
  EXPECT_TRUE(RecordConditions({{Contained{0, 20, "BadMunster", &other}}})
                  .may_pass("Bad-M\x81nster"));
  EXPECT_FALSE(RecordConditions({{Contained{0, 20, "Bad-Munster", &other}}})
                   .may_pass("Bad-M\x81nster"));
}

}  // namespace
}  // namespace blz::isam
