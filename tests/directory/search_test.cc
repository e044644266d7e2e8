// The search: the key range from the pattern, the move of the list to the
// first match, and the patterns that never match.
#include "directory/search.h"

#include <set>

#include "app/dialog_harness.h"
#include "platform/runtime/runtime.h"

namespace blz::testing {
namespace {

using directory::derive_search_range;
using directory::list;
using directory::search_fields;

TEST(SearchRangeTest, RangeFromTheFirstWordUpToItsFirstStar) {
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
    derive_search_range(entry);
    auto& f = search_fields();
    std::string low = c.low + std::string(20 - c.low.size(), '\0');
    std::string high = low;
    for (char& ch : high)
      if (ch == '\0') ch = '\xff';
    EXPECT_EQ(f.range_low.str(), low) << c.entry;
    EXPECT_EQ(f.range_high.str(), high) << c.entry;
    EXPECT_EQ(f.search_pattern, Text<20>(c.entry)) << c.entry;
  }
}

TEST(SearchRangeTest, IndicatorTurns) {
  std::string seen;
  char c = ' ';
  for (int i = 0; i < 5; ++i) seen += (c = directory::next_indicator(c));
  EXPECT_EQ(seen, "/\xc4\\\xb3/");
}

// The time of day as a test sets it: it stands still between the steps.
class ManualClock : public runtime::Clock {
 public:
  std::int64_t clock_time() override { return now_; }
  void nap(std::chrono::microseconds d) override { now_ += d.count() / 10000; }
  void advance(std::int64_t hundredths) { now_ += hundredths; }
  std::int64_t now() const { return now_; }

 private:
  std::int64_t now_ = 12 * 360000;
};

// VGSTAR for a slow search: every comparison takes a hundredth of a second
// and none matches.
ManualClock* slow_clock = nullptr;
int slow_vgstar(char* /*pattern*/, char* /*text*/, char* answer) {
  slow_clock->advance(1);
  answer[0] = 'N';
  return 0;
}

class SearchTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    add_banks({{"10020030", "BERLIN", "Berliner Bank"},
               {"37010050", "Köln", "Postbank Köln"},
               {"37040044", "KOELN", "Commerzbank Köln"},
               {"37045000", "Bonn", "Bonner Bank"},
               {"3704 567", "", "Odd"},
               {"37140000", "X", "X"},
               {"50010060", "FRANKFURT", "Postbank Frankfurt"}});
  }
  // F9, the pattern, Enter (or the keys given), then Esc in the list
  // (after a key for the message when `found` is false).
  void search(const char* pattern, const char* end_key = "Enter",
              bool found = true) {
    forms().key("Down").key("F9").type(pattern).key(end_key);
    if (!found) forms().key("Enter");
    forms().key("Esc");
    CallResult r = call();
    EXPECT_FALSE(r.chose());
    EXPECT_EQ(forms().pending(), 0u) << pattern;
  }
  std::string top() { return highlighted_code(); }
};

TEST_F(SearchTest, PatternsMoveTheListToTheFirstMatch) {
  struct Case {
    const char* pattern;
    const char* top;
  } cases[] = {
      // "3704 567" sorts between 37010050 and 37040044.
      {"3704*", "3704 567"},    {"*KOELN*", "37010050"},
      {"37?4000*", "37140000"}, {"3704 5*", "3704 567"},
      {"37040*", "37040044"},   {"*FURT", "50010060"},
  };
  for (const Case& c : cases) {
    app::reset_program_fields();
    forms::use_forms(&forms());
    search(c.pattern);
    EXPECT_EQ(top(), c.top) << c.pattern;
  }
}

// Nothing matches, whether the file ends or the keys pass the range: the
// list stays on the line it was on (line 2, 37010050) and one message says
// so. The last record read is never shown as if it were found.
TEST_F(SearchTest, NoMatchKeepsTheListAndSaysSo) {
  for (const char* pattern :
       {"", "*koeln*", "*K\xc3\xb6LN*", "9*", "3704 6*", "*BONN*X"}) {
    SCOPED_TRACE(pattern);
    app::reset_program_fields();
    forms::use_forms(&forms());
    forms().screens.clear();
    search(pattern, "Enter", false);
    EXPECT_EQ(top(), "37010050");
    EXPECT_EQ(directory::list().top_key.sub(0, 8), "10020030");
    EXPECT_TRUE(forms().showed("Nicht gefunden: \"" + std::string(pattern) +
                               "\". Die Liste bleibt, wo sie war."));
  }
}

// A search that ended without a match leaves no answer behind that makes
// the next one "find" a record: the same file, first a match, then a
// pattern whose range holds no key at all.
TEST_F(SearchTest, AMatchBeforeDoesNotMakeTheNextSearchFindOne) {
  forms().key("F9").type("*FURT").key("Enter");
  forms().key("F9").type("99*").key("Enter").key("Enter").key("Esc");
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(forms().pending(), 0u);
  EXPECT_EQ(top(), "50010060");
  EXPECT_TRUE(forms().showed("Nicht gefunden: \"99*\""));
}

TEST_F(SearchTest, NoKeyInTheRangeOrEscLeavesTheList) {
  // The highlight stays on line 2 (37010050) when nothing in the range
  // matches: "3704 6*" reads from 3704 up to 37140000, which is past it.
  search("3704 6*", "Enter", false);
  EXPECT_EQ(top(), "37010050");
  EXPECT_EQ(search_fields().search_answer.str(), "*");
  app::reset_program_fields();
  forms::use_forms(&forms());
  search("3704*", "Esc");  // Esc in the search mask does not end the list
  EXPECT_EQ(top(), "37010050");
}

// The indicator turns by time: on a search that reads for seconds, every
// showing differs from the one before, all four states appear, and there
// are at least five showings a second.
TEST_F(SearchTest, IndicatorTurnsByTimeOnALongSearch) {
  add_numbered_banks(300);
  ManualClock clock;
  slow_clock = &clock;
  dialog::set_clock(&clock);
  runtime::register_program("VGSTAR",
                            reinterpret_cast<runtime::ProgramEntry>(
                                reinterpret_cast<void (*)()>(slow_vgstar)),
                            3);
  forms().record_shows = true;
  forms().key("F9").type("*NIX*").key("Enter").key("Enter").key("Esc");
  const std::int64_t start = clock.now();
  call();
  runtime::unregister_program("VGSTAR");
  const std::int64_t elapsed = clock.now() - start;
  EXPECT_TRUE(forms().showed("Nicht gefunden"));
  ASSERT_GE(elapsed, 300);
  const auto& shows = forms().shows;
  EXPECT_GE(static_cast<std::int64_t>(shows.size()) * 100, 5 * elapsed);
  std::set<std::string> distinct(shows.begin(), shows.end());
  EXPECT_GE(distinct.size(), 4u);
  int repeated = 0;  // showings that look like the one before
  for (std::size_t i = 1; i < shows.size(); ++i)
    repeated += shows[i] == shows[i - 1];
  EXPECT_EQ(repeated, 0) << "of " << shows.size();
}

}  // namespace
}  // namespace blz::testing
