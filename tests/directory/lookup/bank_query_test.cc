// What an entry asks for by its shape, and what the search for it accepts:
// each kind on a few banks, with the engine's condition always letting
// through what the filter accepts.
#include "directory/lookup/bank_query.h"

#include <gtest/gtest.h>

#include "directory/bankfile/bank_record.h"
#include "directory/bankfile/fold_search_key.h"
#include "shared/cp437.h"

namespace blz::directory {
namespace {

Text<80> typed(const std::string& utf8) {
  std::string cp437;
  utf8_to_cp437(utf8, cp437);
  return Text<80>(cp437);
}

TEST(BankQueryTest, TheEntrysShapeDecidesItsKind) {
  struct Case {
    const char* entry;  // UTF-8
    EntryKind kind;
    const char* sort_code;
    const char* bic;
    const char* name;  // folded, code page 437 as UTF-8 here
    bool refused;
  } cases[] = {
      {"3704*", EntryKind::kPattern, "", "", "", false},
      {"*KOELN*", EntryKind::kPattern, "", "", "", false},
      {"@@", EntryKind::kPattern, "", "", "", false},
      {"", EntryKind::kPattern, "", "", "", false},
      {"37040044", EntryKind::kSortCode, "37040044", "", "", false},
      {"370 400 44", EntryKind::kSortCode, "37040044", "", "", false},
      {"3704", EntryKind::kSortCode, "3704", "", "", false},
      // Digits in groups are a sort code only when all eight are there.
      {"3704 567", EntryKind::kName, "", "", "3704 567", false},
      {"DE89 3704 0044 0532 0130 00", EntryKind::kIban, "37040044", "", "",
       false},
      {"de89370400440532013000", EntryKind::kIban, "37040044", "", "", false},
      {"DE88 3704 0044 0532 0130 00", EntryKind::kIban, "", "", "", true},
      {"GB82 WEST 1234 5698 7654 32", EntryKind::kIban, "", "", "", true},
      {"COBADEFFXXX", EntryKind::kBic, "", "COBADEFFXXX", "COBADEFFXXX", false},
      {"cobadeff", EntryKind::kBic, "", "COBADEFF", "COBADEFF", false},
      {"Postbank", EntryKind::kBic, "", "POSTBANK", "POSTBANK", false},
      {"n26", EntryKind::kName, "", "", "N26", false},
      {"Sparkasse Köln", EntryKind::kName, "", "", "SPARKASSE KOELN", false},
      {"  SPARKASSE   KOELN ", EntryKind::kName, "", "", "SPARKASSE KOELN",
       false},
      {"Straße", EntryKind::kName, "", "", "STRASSE", false},
      // A sort code and a place, as the list shows them; eight digits and
      // more digits stay apart from it.
      {"37040044 Köln", EntryKind::kSortCodeAndPlace, "37040044", "", "KOELN",
       false},
      {"37040044  bad honnef ", EntryKind::kSortCodeAndPlace, "37040044", "",
       "BAD HONNEF", false},
      // A sort code and an account: its bank, and the account checked.
      {"37040044 532013000", EntryKind::kAccount, "37040044", "", "", false},
      {"370 400 44 532013000", EntryKind::kAccount, "37040044", "", "", false},
      {"37040044 12345678901", EntryKind::kName, "", "", "37040044 12345678901",
       false},
      {"3704004 KOELN", EntryKind::kName, "", "", "3704004 KOELN", false},
  };
  for (const Case& c : cases) {
    const BankQuery q = read_query(typed(c.entry));
    EXPECT_EQ(q.kind, c.kind) << c.entry;
    EXPECT_EQ(q.sort_code, c.sort_code) << c.entry;
    EXPECT_EQ(q.bic, c.bic) << c.entry;
    EXPECT_EQ(cp437_to_utf8(q.name), c.name) << c.entry;
    EXPECT_EQ(!q.refusal.empty(), c.refused) << c.entry;
  }
}

TEST(BankQueryTest, PatternRangeFromTheFirstWordUpToItsFirstStar) {
  struct Case {
    const char* entry;
    std::string low;  // before the bytes 0
  } cases[] = {
      {"3704*", "3704"},
      {"*KOELN*", ""},
      {"37?4*", std::string("37\0"
                            "4",
                            4)},
      {"3704 5*", "3704"},
      {"", ""},
      {"10020030", "10020030"},
  };
  for (const Case& c : cases) {
    Text<80> entry(c.entry);
    const PatternRange r = pattern_range(entry);
    std::string low = c.low + std::string(20 - c.low.size(), '\0');
    std::string high = low;
    for (char& ch : high)
      if (ch == '\0') ch = '\xff';
    EXPECT_EQ(r.low.str(), low) << c.entry;
    EXPECT_EQ(r.high.str(), high) << c.entry;
    EXPECT_EQ(r.pattern, Text<20>(c.entry)) << c.entry;
  }
}

class QuerySearchTest : public ::testing::Test {
 protected:
  struct Bank {
    const char* code;
    const char* key_text;
    const char* short_text;  // UTF-8
    const char* bic;
  };
  // A few banks in key order, as the file holds them (keys folded).
  std::vector<std::string> banks() {
    const Bank list[] = {
        {"10010010", "BERLIN", "Postbank Ndl Deutsche Bank", "PBNKDEFFXXX"},
        {"10011001", "BERLIN", "N26 Bank Berlin", "NTSBDEB1XXX"},
        {"37040044", "", "Commerzbank Köln", "COBADEFF"},
        {"37040044", "KOELN", "Commerzbank Köln", "COBADEFFXXX"},
        {"37040044", "KOELN-ALT", "Commerzbank Köln", "COBADEFF370"},
        {"37050198", "KOELN", "Sparkasse KölnBonn", "COLSDE33"},
        {"37050198", "KOELN 50667", "Sparkasse KölnBonn", "COLSDE33101"},
        {"50010060", "FRANKFURT", "Postbank Ndl Deutsche Bank", "PBNKDEFFXXX"},
        {"70150000", "MUENCHEN", "Stadtsparkasse München", "SSKMDEMMXXX"},
        {"70150000", "POSTBANKSTR", "Stadtsparkasse München", "SSKMDEMM123"},
        {"75050000", "LUBMIN", "Sparkasse Vorpommern", "NOLADE21GRW"},
        // A place that reads as a BIC another bank has.
        {"80000000", "COLSDE33", "Testbank", "TESTDEFFXXX"},
    };
    std::vector<std::string> out;
    for (const Bank& b : list) {
      BankRecord r;
      r.record_number = "00000001";
      r.sort_code = b.code;
      r.key_text = b.key_text;
      std::string cp;
      utf8_to_cp437(b.short_text, cp);
      r.short_text = cp;
      r.long_text = cp;
      r.extra_text = b.bic;
      out.emplace_back(r.bytes(), kBankRecordLength);
    }
    return out;
  }
  // The sort codes and key texts of the banks the search for `entry`
  // finds, in order, as a search reading every key from its first one
  // would (and once more in its second stage when it found none); each
  // one the condition lets through.
  std::string found(const std::string& entry) {
    const BankQuery q = read_query(typed(entry));
    EXPECT_TRUE(q.refusal.empty()) << entry;
    VgstarCall vgstar;
    QuerySearch search(q, vgstar);
    std::string result;
    do {
      isam::RecordFilter& f = search.filter();
      const isam::RecordConditions conditions(f.any_of);
      std::string last;
      if (f.last_key) {
        last = f.last_key->substr(0, kSearchKeyLength);
        last.resize(kSearchKeyLength, '\xff');
      }
      for (const std::string& r : banks()) {
        const std::string key = r.substr(kSearchKeyOffset, kSearchKeyLength);
        if (key < search.first_key()) continue;
        if (f.last_key && key > last) break;
        if (!f.accepts(r, key)) continue;
        EXPECT_TRUE(conditions.may_pass(r)) << entry << " / " << key;
        if (!result.empty()) result += ", ";
        result += std::string(trim_right(key));
      }
    } while (result.empty() && search.next_stage());
    return result;
  }
};

TEST_F(QuerySearchTest, EachKindFindsWhatItSays) {
  struct Case {
    const char* entry;
    const char* found;
  } cases[] = {
      {"3704*", "37040044, 37040044KOELN, 37040044KOELN-ALT"},
      {"*KOELN*",
       "37040044KOELN, 37040044KOELN-ALT, 37050198KOELN, 37050198KOELN 50667"},
      {"*KOELN", "37040044KOELN, 37050198KOELN"},
      {"37040044", "37040044, 37040044KOELN, 37040044KOELN-ALT"},
      {"370",
       "37040044, 37040044KOELN, 37040044KOELN-ALT, 37050198KOELN, "
       "37050198KOELN 50667"},
      {"DE89 3704 0044 0532 0130 00",
       "37040044, 37040044KOELN, 37040044KOELN-ALT"},
      // 8 characters: every office of the bank in that place; 11 exactly.
      {"COBADEFF", "37040044, 37040044KOELN, 37040044KOELN-ALT"},
      {"cobadeffxxx", "37040044, 37040044KOELN"},
      {"COBADEFF370", "37040044KOELN-ALT"},
      {"COLSDE33XXX", "37050198KOELN"},
      // (Not the place 80000000COLSDE33: a BIC some bank has is no name.)
      {"COLSDE33", "37050198KOELN, 37050198KOELN 50667"},
      // A BIC no bank has is a name, in the texts and the place alike; a
      // BIC some bank has is not looked for in the names.
      {"Postbank", "10010010BERLIN, 50010060FRANKFURT, 70150000POSTBANKSTR"},
      {"SSKMDEMM", "70150000MUENCHEN, 70150000POSTBANKSTR"},
      {"n26", "10011001BERLIN"},
      {"Sparkasse Köln", "37050198KOELN, 37050198KOELN 50667"},
      {"SPARKASSE KOELN", "37050198KOELN, 37050198KOELN 50667"},
      {"sparkasse",
       "37050198KOELN, 37050198KOELN 50667, 70150000MUENCHEN, "
       "70150000POSTBANKSTR, 75050000LUBMIN"},
      {"München", "70150000MUENCHEN, 70150000POSTBANKSTR"},
      // The place the list shows, alone or after its sort code.
      {"Lubmin", "75050000LUBMIN"},
      {"37050198 Köln", "37050198KOELN, 37050198KOELN 50667"},
      {"37050198 KOELN 5", "37050198KOELN 50667"},
      {"37040044 Bonn", ""},
      // A whole search key, as a pattern without wild cards finds it.
      {"37040044KOELN", "37040044KOELN"},
      {"Volksbank", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.entry), c.found) << c.entry;
}

}  // namespace
}  // namespace blz::directory
