// The list page: the margin of three lines at both ends, paging, Home and
// End, and clicks on lines.
#include <algorithm>
#include <cstdio>

#include "app/dialog_harness.h"

namespace blz::testing {
namespace {

using directory::list;

int list_row(int n) { return 5 + n; }

// Row 25 of a screen, trailing spaces cut.
std::string message_line(const std::string& screen) {
  std::string line = screen.substr(screen.rfind('\n') + 1);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}
constexpr char kEmptyNotice[] =
    "Keine Banken: Einfg erfasst eine; blzwahl import lädt die "
    "Bundesbankdatei";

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

TEST_F(ListPageTest, AnEmptyDirectorySaysWhatToDoUntilItHasABank) {
  // Opened empty, a bank added and deleted again.
  for (const char* k : {"Ins", "type:10020030", "Down", "type:Berliner Bank",
                        "Tab", "Del", "Enter"}) {
    std::string key(k);
    if (key.rfind("type:", 0) == 0)
      forms().type(key.substr(5));
    else
      forms().key(k);
  }
  run({});
  const std::vector<std::string>& screens = forms().screens;
  ASSERT_GE(screens.size(), 3u);
  EXPECT_EQ(message_line(screens.front()), kEmptyNotice);
  // Back on the list with the bank, before Del: the line is blank.
  auto with_bank =
      std::find_if(screens.begin(), screens.end(), [](const std::string& sc) {
        return sc.find("10020030  Berliner Bank") != std::string::npos &&
               sc.find("Bankverbindung") == std::string::npos &&
               sc.find("schen?") == std::string::npos;
      });
  ASSERT_NE(with_bank, screens.end());
  EXPECT_EQ(message_line(*with_bank), "");
  // Deleted: the list before Esc is empty and says so again.
  EXPECT_EQ(list().line_count.str(), "00");
  EXPECT_EQ(message_line(screens.back()), kEmptyNotice);
}

TEST_F(ListPageTest, AnEmptyPageBehindTheLastBankIsNoEmptyDirectory) {
  add_numbered_banks(15);
  run({"End"});
  // Meanwhile another user deletes the banks from 6 on; the next call's
  // page starts behind the last bank left.
  directory::open_bank_file();
  for (int i = 6; i <= 15; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%08d", i);
    directory::bank_record().record_number = number;
    directory::delete_bank_record();
    ASSERT_EQ(directory::bank_file_status().str(), "00") << number;
  }
  directory::close_bank_file();
  forms().screens.clear();
  forms::use_forms(&forms());
  run({"Home"});
  ASSERT_FALSE(forms().screens.empty());
  EXPECT_EQ(message_line(forms().screens.front()), "");
  EXPECT_EQ(page_codes(), codes(1, 5));
}

TEST_F(ListPageTest, ABankAnotherUserAddsEndsTheNoticeOnceTheListShowsIt) {
  forms().act_at_wait = 1;
  forms().act = [] {
    isam::IndexedFile other("blz.idd", directory::bank_file_description());
    ASSERT_EQ(other.open(isam::OpenMode::kInputOutput).str(), "00");
    directory::BankRecord r;
    r.record_number = "00000001";
    r.set_search_key("10020030BERLIN");
    r.short_text = "Berliner Bank";
    ASSERT_EQ(other.write(r.bytes(), directory::kBankRecordLength).str(), "00");
    other.close();
  };
  run({"Down", "Home"});
  const std::vector<std::string>& screens = forms().screens;
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(message_line(screens[1]), kEmptyNotice);  // not refilled yet
  EXPECT_NE(screens[2].find("10020030  Berliner Bank"), std::string::npos);
  EXPECT_EQ(message_line(screens[2]), "");
}

}  // namespace
}  // namespace blz::testing
