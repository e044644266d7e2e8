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
  // Every numbered key holds the pattern's piece "BANK", so the file passes
  // over none of them and VGSTAR is asked about each (and says "N").
  forms().key("F9").type("*BANK*").key("Enter").key("Enter").key("Esc");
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

// Entries of every kind on a directory with names and BICs, and the search
// on with Shift+F9.
class EntryTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    add_banks(
        {{"10011001", "BERLIN", "N26 Bank Berlin", "N26 Bank", "NTSBDEB1XXX"},
         {"37040044", "KOELN", "Commerzbank Köln", "Commerzbank",
          "COBADEFFXXX"},
         {"37040044", "KOELN 2", "Commerzbank Köln", "Commerzbank Filiale",
          "COBADEFF370"},
         {"37050198", "BONN", "Sparkasse KölnBonn",
          "Sparkasse KölnBonn Filiale", ""},
         {"37050198", "KOELN", "Sparkasse KölnBonn", "Sparkasse KölnBonn",
          "COLSDE33"},
         {"50010060", "FRANKFURT", "Postbank Frankfurt",
          "Postbank Ndl der Deutsche Bank", "PBNKDEFFXXX"},
         {"70150000", "MUENCHEN", "Stadtsparkasse München",
          "Stadtsparkasse München", "SSKMDEMMXXX"}});
  }
  // The search key on the highlighted line, without trailing spaces.
  static std::string highlighted_key() {
    auto& l = directory::list();
    if (l.current_line.value() == 0) return "";
    return std::string(l.line_key(l.current_line.value()).trimmed());
  }
  // One call: End (the last bank highlighted), then `keys`, then Esc. The
  // highlighted keys the waits saw from End on, each change once.
  std::vector<std::string> run(const std::function<void()>& keys) {
    app::reset_program_fields();
    forms::use_forms(&forms());
    forms().screens.clear();
    std::vector<std::string> seen;
    forms().at_each_wait = [&] {
      const std::string k = highlighted_key();
      if (!k.empty() && (seen.empty() || seen.back() != k)) seen.push_back(k);
    };
    forms().key("End");
    keys();
    forms().key("Esc");
    CallResult r = call();
    forms().at_each_wait = nullptr;
    if (!seen.empty()) seen.erase(seen.begin());  // the list as it opened
    EXPECT_FALSE(r.chose());
    EXPECT_EQ(forms().pending(), 0u);
    return seen;
  }
  void search(const std::string& entry) {
    forms().key("F9").type(entry).key("Enter");
  }
};

constexpr const char* kLast = "70150000MUENCHEN";  // where End leaves it

// The screen row of list line n (the list mask stands at row 3).
int list_row(int n) { return 5 + n; }

// A click in the list leaves the cursor in its column; the search form's
// entry starts at its beginning all the same.
TEST_F(EntryTest, AClickInTheListLeavesTheEntryAtItsStart) {
  const std::vector<std::string> seen = run([&] {
    forms().click(list_row(2), 31).release(list_row(2), 31).pause(50);
    search("*KOELN*");
  });
  EXPECT_EQ(seen.back(), "37040044KOELN");
  EXPECT_EQ(directory::search_fields().search_pattern, Text<20>("*KOELN*"));
}

TEST_F(EntryTest, EachKindFindsItsBank) {
  struct Case {
    const char* entry;
    const char* found;
  } cases[] = {
      {"de89 3704 0044 0532 0130 00", "37040044KOELN"},
      {"DE66370501980012345678", "37050198BONN"},
      {"37050198", "37050198BONN"},
      {"370 501 98", "37050198BONN"},
      {"3705", "37050198BONN"},
      {"COBADEFF", "37040044KOELN"},  // its XXX form
      {"cobadeff370", "37040044KOELN 2"},
      {"COLSDE33XXX", "37050198KOELN"},
      {"NTSBDEB1XXX", "10011001BERLIN"},
      {"n26", "10011001BERLIN"},
      {"Sparkasse Köln", "37050198BONN"},
      {"SPARKASSE KOELN", "37050198BONN"},
      {"postbank", "50010060FRANKFURT"},
      {"*KOELN*", "37040044KOELN"},
      // A sort code and a place, as the list shows them.
      {"37040044 Köln 2", "37040044KOELN 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::vector<std::string> seen = run([&] { search(c.entry); });
    EXPECT_EQ(seen, (std::vector<std::string>{kLast, c.found}));
  }
}

// A wrong IBAN says what is wrong in one message, and the list stays; so
// does an IBAN whose sort code the directory lacks, and a name nobody has
// (quoted as far as the message line holds it).
TEST_F(EntryTest, AWrongIbanOrNoMatchSaysSoAndMovesNothing) {
  struct Case {
    const char* entry;
    const char* message;
  } cases[] = {
      {"DE88 3704 0044 0532 0130 00",
       "Die Prüfziffern der IBAN stimmen nicht: bitte prüfen."},
      {"DE89 3704 0044 0532 0130 0",
       "Eine deutsche IBAN hat 22 Stellen, diese hat 21."},
      {"GB82 WEST 1234 5698 7654 32",
       "IBAN aus GB: das Verzeichnis enthält nur deutsche Banken (DE)."},
      {"DE02 1203 0000 0000 2020 51",
       "Nicht gefunden: \"DE02 1203 0000 0000 2020 51\". Die Liste bleibt, "
       "wo sie war."},
      {"Volksbank Raiffeisenbank Nordkreis",
       "Nicht gefunden: \"Volksbank Raiffeisenbank Nor...\". Die Liste "
       "bleibt, wo sie war."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::vector<std::string> seen = run([&] {
      search(c.entry);
      forms().key("Enter");  // the message
    });
    EXPECT_EQ(seen, std::vector<std::string>{kLast});
    EXPECT_TRUE(forms().showed(c.message));
  }
}

// Shift+F9 goes on after the highlighted line with the last entry, hit by
// hit, for every kind; after the last one it says so and the list stays.
TEST_F(EntryTest, SearchOnVisitsEveryHitAndStopsAtTheEnd) {
  struct Case {
    const char* entry;
    std::vector<std::string> hits;
  } cases[] = {
      {"*KOELN*", {"37040044KOELN", "37040044KOELN 2", "37050198KOELN"}},
      {"37040044", {"37040044KOELN", "37040044KOELN 2"}},
      {"DE89370400440532013000", {"37040044KOELN", "37040044KOELN 2"}},
      // Every office whose BIC begins with the 8 characters.
      {"COBADEFF", {"37040044KOELN", "37040044KOELN 2"}},
      {"sparkasse", {"37050198BONN", "37050198KOELN", kLast}},
      {"n26", {"10011001BERLIN"}},
      {"37040044 KOELN", {"37040044KOELN", "37040044KOELN 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::vector<std::string> seen = run([&] {
      search(c.entry);
      for (std::size_t i = 1; i < c.hits.size(); ++i) forms().key("Shift+F9");
      forms().key("Shift+F9").key("Enter");  // no further hit: the message
    });
    std::vector<std::string> expected = {kLast};
    expected.insert(expected.end(), c.hits.begin(), c.hits.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(highlighted_key(), c.hits.back());
    EXPECT_TRUE(forms().showed("Kein weiterer Treffer für \"" +
                               std::string(c.entry) + "\"; die Liste bleibt."));
  }
}

// F9 in the search mask offers the last entry again; Shift+F9 before any
// search opens the search mask as F9 does.
TEST_F(EntryTest, F9InTheMaskOffersTheLastEntry) {
  std::vector<std::string> seen = run([&] {
    search("*KOELN*");
    forms().key("Home").key("F9").key("F9").key("Enter");
  });
  EXPECT_EQ(seen,
            (std::vector<std::string>{kLast, "37040044KOELN", "10011001BERLIN",
                                      "37040044KOELN"}));
  EXPECT_TRUE(forms().showed("Suchbegriff *KOELN* "));
  seen = run([&] { forms().key("Shift+F9").type("n26").key("Enter"); });
  EXPECT_EQ(seen, (std::vector<std::string>{kLast, "10011001BERLIN"}));
}

}  // namespace
}  // namespace blz::testing
