// The pattern search through the engine's find_next gives exactly what a
// plain read-next loop gives that asks VGSTAR about every search key of the
// pattern's range, searched on hit by hit; on a local file VGSTAR is asked
// about every key the loop asks it about, no fewer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_record.h"
#include "directory/lookup/bank_query.h"
#include "isam_test_util.h"

namespace blz::directory {
namespace {

using isam::IndexedFile;
using isam::KeyRef;
using isam::OpenMode;
using isam::StartOp;
using isam::testing::EngineTest;

// Search keys (sort code + key text, code page 437), some with bytes of
// 0x80 and above, spaces and wild-card characters of their own.
const char* const kKeys[] = {
    "10010010BERLIN",
    "10010010BERLIN-MITTE",
    "10020030",
    "30040050D\x9aSSELDORF",  // an umlaut left as stored by hand
    "37010050KOELN",
    "37040044",
    "37040044KOELN",
    "37040044KOELN-ALT",
    "37040044KOELN 2",
    "37050198KOELN",
    "37070060K\x94LN",
    "37240044N",
    "37340044AB*A",
    "37440044*A",
    "37540044?X",
    "37640044@",
    "37740044\xe1STRASSE",
    "37840044\xff\xfe",
    "38040044BAD HONNEF",
    "50010060FRANKFURT",
    "70150000M\x81NCHEN",
    "70150000MUENCHEN",
    "99999999ZZZKOELN",
};

class PatternSearchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    IndexedFile out(path_, bank_file_description(), store());
    ASSERT_EQ(out.open(OpenMode::kOutput).str(), "00");
    int number = 0;
    for (const char* key : kKeys) {
      BankRecord r;
      char n[9];
      std::snprintf(n, sizeof n, "%08d", ++number);
      r.record_number = n;
      r.set_search_key(key);
      r.short_text = "BANK";
      ASSERT_EQ(out.write(r.bytes(), kBankRecordLength).str(), "00") << key;
    }
    ASSERT_EQ(out.close().str(), "00");
  }

  struct Outcome {
    std::vector<std::string> hits;  // search keys, trimmed
    int vgstar_calls = 0;
  };

  // The engine's search for `entry`, searched on to the end.
  Outcome by_find(const char* entry) {
    Outcome o;
    BankQuery q;  // a pattern
    q.entry = Text<80>(entry);
    VgstarCall vgstar;
    QuerySearch search(q, vgstar);
    isam::RecordFilter& f = search.filter();
    f.accept_key = [&o, decide = std::move(f.accept_key)](std::string_view k) {
      ++o.vgstar_calls;
      return decide(k);
    };
    IndexedFile file(path_, bank_file_description(), store());
    EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
    BankRecord r;
    r.set_search_key(search.first_key());
    if (file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.bytes(),
                   kSearchKeyLength) != isam::kOk)
      return o;
    isam::Status s;
    while ((s = file.find_next(f, r.bytes())) == isam::kOk)
      o.hits.emplace_back(trim_right(r.search_key()));
    EXPECT_EQ(s.str(), "10");
    return o;
  }

  // The same search as a loop of read next, VGSTAR called for each key
  // until the keys pass the range's high end extended with spaces.
  Outcome by_reading(const char* entry) {
    Outcome o;
    Text<80> typed(entry);
    const PatternRange range = pattern_range(typed);
    Text<20> pattern = range.pattern;
    Text<1> answer;
    std::string high(range.high.view());
    high.resize(kSearchKeyLength, ' ');
    std::string low(range.low.view());
    low.resize(kSearchKeyLength, ' ');
    VgstarCall vgstar;
    IndexedFile file(path_, bank_file_description(), store());
    EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
    BankRecord r;
    r.set_search_key(low);
    if (file.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.bytes(),
                   kSearchKeyLength) != isam::kOk)
      return o;
    while (file.read_next(r.bytes()) == isam::kOk) {
      if (r.search_key() > std::string_view(high)) break;
      Text<80> text(r.search_key());
      ++o.vgstar_calls;
      vgstar.compare(pattern, text, answer);
      if (!(answer == "N")) o.hits.emplace_back(trim_right(r.search_key()));
    }
    return o;
  }

 private:
  isam::testing::ScratchDir dir_;
  std::string path_ = dir_.file("blz.idd");
};

BLZ_FOR_EACH_ENGINE(PatternSearchTest);

TEST_P(PatternSearchTest, FindsWhatReadingWithVgstarFinds) {
  const char* const patterns[] = {
      "*KOELN*", "*KOELN",     "3704*",          "37?4*",   "?7*",
      "*",       "",           "37040044",       "3704 5*", "*N",
      "*AB*",    "@*A*",       "*@?*",           "*@@*",    "37*@*A",
      "*\x94*",  "*\x81NCHEN", "?????????\xfe*", "*\xff*",  "7015?000*",
      "*E?N*",   "1*N",        "*KOELN 2*",      "9*",      "A*",
  };
  for (const char* p : patterns) {
    SCOPED_TRACE(p);
    const Outcome found = by_find(p);
    const Outcome read = by_reading(p);
    EXPECT_EQ(found.hits, read.hits);
    if (on_postgres()) {
      // The server sends only what may match; VGSTAR decides each of them.
      EXPECT_LE(found.vgstar_calls, read.vgstar_calls);
    } else {
      EXPECT_EQ(found.vgstar_calls, read.vgstar_calls);
    }
  }
}

}  // namespace
}  // namespace blz::directory
