// The list page: the margin of three lines at both ends, paging, Home and
// End, and clicks on lines.
#include "app/dialog_harness.h"

namespace blz::testing {
namespace {

using directory::list;

int list_row(int n) { return 5 + n; }

class ListPageTest : public DialogTest {
 protected:
  // Runs the keys, then Esc; the list fields keep the state.
  void run(std::initializer_list<const char*> keys) {
    for (const char* k : keys) forms().key(k);
    forms().key("Esc");
    call();
    EXPECT_EQ(forms().pending(), 0u);
  }
  std::vector<std::string> codes(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back(code_of(i));
    while (v.size() < 10) v.push_back("");
    return v;
  }
};

TEST_F(ListPageTest, CursorDownFromLineSevenScrollsByOne) {
  add_numbered_banks(30);
  run({"PgDn", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
  EXPECT_EQ(list().current_line.str(), "07");
  EXPECT_EQ(highlighted_code(), code_of(18));
  EXPECT_EQ(page_codes(), codes(12, 21));
}

TEST_F(ListPageTest, CursorUpKeepsTheMarginUntilTheFirstRecord) {
  add_numbered_banks(30);
  // Page Down shows bank 11 on line 4 (page from 8); Up from line 4 moves
  // the page back by one.
  run({"PgDn", "Up"});
  EXPECT_EQ(list().current_line.str(), "04");
  EXPECT_EQ(highlighted_code(), code_of(10));
  EXPECT_EQ(page_codes(), codes(7, 16));
  // At the start of the file the highlight climbs to line 1 and stops.
  app::reset_program_fields();
  forms::use_forms(&forms());
  run({"Down", "Down", "Up", "Up", "Up", "Up"});
  EXPECT_EQ(list().current_line.str(), "01");
  EXPECT_EQ(page_codes(), codes(1, 10));
}

TEST_F(ListPageTest, EndOnTwentyFiveRecordsShowsTheLastSeven) {
  add_numbered_banks(25);
  run({"End"});
  EXPECT_EQ(page_codes(), codes(19, 25));
  EXPECT_EQ(list().current_line.str(), "07");
  EXPECT_EQ(highlighted_code(), code_of(25));
}

TEST_F(ListPageTest, PageUpWithFewerThanTenBeforeStartsAtTheFirstRecord) {
  add_numbered_banks(25);
  run({"End", "PgUp"});
  EXPECT_EQ(page_codes(), codes(9, 18));
  EXPECT_EQ(highlighted_code(), code_of(15));
  app::reset_program_fields();
  forms::use_forms(&forms());
  run({"End", "PgUp", "PgUp"});
  EXPECT_EQ(page_codes(), codes(1, 10));
  EXPECT_EQ(list().current_line.str(), "07");
  EXPECT_EQ(highlighted_code(), code_of(7));
}

TEST_F(ListPageTest, PageDownOnAShortPageOnlyMovesTheHighlight) {
  add_numbered_banks(5);
  run({"PgDn"});
  EXPECT_EQ(page_codes(), codes(1, 5));
  EXPECT_EQ(list().current_line.str(), "05");
}

TEST_F(ListPageTest, HomeThenCursorDownFromLineSeven) {
  add_numbered_banks(30);
  run({"PgDn", "PgDn", "Home", "Down", "Down", "Down", "Down", "Down", "Down",
       "Down"});
  // The first step past line 7 refills the same page (top was the bytes 0).
  EXPECT_EQ(page_codes(), codes(1, 10));
  EXPECT_EQ(highlighted_code(), code_of(7));
  EXPECT_EQ(list().top_key.sub(0, 8), code_of(1));
  app::reset_program_fields();
  forms::use_forms(&forms());
  run({"Home", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
  EXPECT_EQ(page_codes(), codes(2, 11));
  EXPECT_EQ(highlighted_code(), code_of(8));
}

TEST_F(ListPageTest, ClickOnALineBeyondTheLastOneHighlightsTheLast) {
  add_numbered_banks(3);
  forms().click(list_row(5), 5).release(list_row(5), 5).pause(50);
  run({});
  EXPECT_EQ(list().current_line.str(), "03");
  EXPECT_EQ(highlighted_code(), code_of(3));
}

TEST_F(ListPageTest, EmptyFileStaysEmptyWhateverTheMove) {
  run({"Down", "PgDn", "End", "PgUp", "Home", "Up"});
  EXPECT_EQ(list().line_count.str(), "00");
  EXPECT_EQ(list().current_line.str(), "00");
}

}  // namespace
}  // namespace blz::testing
