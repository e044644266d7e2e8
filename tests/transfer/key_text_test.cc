// Key texts of offices that share a sort code: the four rules.
#include <gtest/gtest.h>

#include <deque>

#include "transfer/import_key_text.h"

namespace blz::transfer {
namespace {

EditionRecord office(const char* blz, const char* place, const char* postcode,
                     const char* pan, int id) {
  EditionRecord r;
  r.sort_code = blz;
  r.place = place;
  r.postcode = postcode;
  r.pan = pan;
  std::string digits = std::to_string(id);
  r.record_id = std::string(6 - digits.size(), '0') + digits;
  return r;
}

struct Assigned {
  std::vector<std::string> keys;
  KeyRuleCounts counts;
};

Assigned assign(const std::deque<EditionRecord>& records,
                const TakenKeys& taken = {}) {
  std::vector<const EditionRecord*> offices;
  for (const auto& r : records) offices.push_back(&r);
  std::vector<Text<29>> texts;
  Assigned a;
  std::string error;
  EXPECT_TRUE(assign_key_texts(offices, taken, texts, a.counts, error))
      << error;
  for (const auto& t : texts) a.keys.emplace_back(t.trimmed());
  return a;
}

TEST(KeyText, EachRuleOnlyWhereTheOneBeforeCollides) {
  const std::deque<EditionRecord> records = {
      office("10000000", "Berlin", "10117", "", 1),     // alone: rule 1
      office("20000000", "K\x94ln", "50667", "", 2),    // Köln twice,
      office("20000000", "K\x94ln", "50999", "", 3),    // other PLZ: rule 2
      office("30000000", "Hamm", "59063", "12345", 4),  // same PLZ,
      office("30000000", "Hamm", "59063", "67890", 5),  // other PAN: rule 3
      office("40000000", "Kiel", "24103", "", 6),       // all the same:
      office("40000000", "Kiel", "24103", "", 7),       // rule 4
      office("50000000",
             "Stra\xe1"
             "burg",
             "1", "", 8),  // other sort code
  };
  const Assigned a = assign(records);
  EXPECT_EQ(a.keys, (std::vector<std::string>{"BERLIN", "KOELN 50667",
                                              "KOELN 50999", "HAMM 59063 12345",
                                              "HAMM 59063 67890", "KIEL 000006",
                                              "KIEL 000007", "STRASSBURG"}));
  EXPECT_EQ(a.counts, (KeyRuleCounts{0, 2, 2, 2, 2}));
}

// Many offices of one sort code in one place: each rule is given to the
// offices whose candidate no other office shares, however the equal ones
// lie among the rest (here three of every four share a postcode, two of
// those a PAN too, and one office stands alone in its place).
TEST(KeyText, RunsOfEqualCandidatesOfAnyLengthFallToTheNextRule) {
  std::deque<EditionRecord> records;
  const int kOffices = 3001;
  for (int id = 1; id <= kOffices; ++id) {
    const bool alone = id == 1500;
    const std::string postcode =
        id % 4 == 0 ? std::to_string(10000 + id) : "50667";
    const std::string pan = id % 4 == 3 ? std::to_string(20000 + id) : "11111";
    records.push_back(office("20000000", alone ? "Bonn" : "K\x94ln",
                             postcode.c_str(), pan.c_str(), id));
  }
  const Assigned a = assign(records);
  KeyRuleCounts want{};
  for (int id = 1; id <= kOffices; ++id) {
    const std::string& key = a.keys[std::size_t(id - 1)];
    SCOPED_TRACE(id);
    if (id == 1500) {
      EXPECT_EQ(key, "BONN");
      ++want[1];
    } else if (id % 4 == 0) {
      EXPECT_EQ(key, "KOELN " + std::to_string(10000 + id));
      ++want[2];
    } else if (id % 4 == 3) {
      EXPECT_EQ(key, "KOELN 50667 " + std::to_string(20000 + id));
      ++want[3];
    } else {
      EXPECT_EQ(key.substr(0, 6), "KOELN ");
      EXPECT_EQ(key.size(), 12u);  // the Datensatznummer
      ++want[4];
    }
  }
  EXPECT_EQ(a.counts, want);
}

TEST(KeyText, CollisionsAreDecidedOnTheFoldedKey) {
  // "Müll" and "Muell" fold alike; a long place keeps its postcode because
  // it is cut after folding.
  const std::deque<EditionRecord> records = {
      office("10000000", "M\x81ll", "11111", "", 1),
      office("10000000", "Muell", "22222", "", 2),
      office("20000000", "\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a",
             "33333", "", 3),
      office("20000000", "\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a\x9a",
             "44444", "", 4),
  };
  const Assigned a = assign(records);
  EXPECT_EQ(a.keys[0], "MUELL 11111");
  EXPECT_EQ(a.keys[1], "MUELL 22222");
  EXPECT_EQ(a.keys[2], "UEUEUEUEUEUEUEUEUEUEUEU 33333");  // cut at 23
  EXPECT_EQ(a.keys[3], "UEUEUEUEUEUEUEUEUEUEUEU 44444");
}

TEST(KeyText, AKeyHeldOutsideTheEditionPushesToTheNextRule) {
  const std::deque<EditionRecord> records = {
      office("10000000", "Berlin", "10117", "", 1)};
  const Assigned a =
      assign(records, {std::string("10000000BERLIN") + std::string(23, ' ')});
  EXPECT_EQ(a.keys[0], "BERLIN 10117");
  EXPECT_EQ(a.counts[2], 1u);
}

TEST(KeyText, FailsOnlyWhenEvenTheRecordNumberKeyIsTaken) {
  const std::deque<EditionRecord> records = {
      office("10000000", "A", "1", "", 1), office("10000000", "A", "1", "", 2)};
  TakenKeys taken = {
      folded_search_key(Text<8>("10000000"), Text<29>("A 000001"))};
  std::vector<const EditionRecord*> offices = {&records[0], &records[1]};
  std::vector<Text<29>> texts;
  KeyRuleCounts counts;
  std::string error;
  EXPECT_FALSE(assign_key_texts(offices, taken, texts, counts, error));
  EXPECT_NE(error.find("10000000 A"), std::string::npos) << error;
}

}  // namespace
}  // namespace blz::transfer
