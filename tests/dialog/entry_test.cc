// Entry, the classification of its end, buttons, check boxes, double clicks.
#include "dialog/entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "dialog/clock.h"
#include "dialog/dialog_fields.h"
#include "dialog/help.h"
#include "dialog/keys.h"
#include "dialog/zones.h"
#include "dialog_test_support.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

using testing_support::DialogTest;
using testing_support::FormBuilder;

// The status goes in; action and event are what must stand there afterwards. Both fields are
// preset ("10" and "00"), so a row that expects these values checks that they were left alone.
struct EndCase {
  const char* status;
  const char* action;
  const char* event;
};

TEST_F(DialogTest, ClassifyEntryEndForEveryStatus) {
  start_twin();
  const EndCase cases[] = {
      {"00", "10", "00"},  // a key: its action stays
      {"09", "01", "02"},  // right button, taken as Esc
      {"11", "99", "00"},  // click on no button
      {"13", "99", "01"},  // middle button
      {"15", "98", "03"},  // released
      {"30", "01", "00"},  // a library failure
      {"  ", "10", "00"},  // spaces count as success
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.status);
    shared().forms_status = c.status;
    shared().action_code = "10";
    shared().event_kind = "00";
    // The two places start out different, so that status "15" can be seen to copy "07" into
    // resume_place.
    dialog().cursor_place = "07";
    dialog().resume_place = "00";
    classify_entry_end();
    EXPECT_EQ(shared().action_code.view(), c.action);
    EXPECT_EQ(shared().event_kind.view(), c.event);
    if (std::string_view(c.status) == "15") {
      EXPECT_EQ(dialog().resume_place.view(), "07");
    }
  }
  // The failure "30" is not the last case: the blank status after it must add no message of its
  // own, or back() would find that one.
  EXPECT_EQ(rec.messages().back().substr(0, 18), "FORMDLG ERROR: 30/");
}

class ButtonTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    start_twin();
    // At position "0101" the rows of the form are the rows of the screen, so the row in a
    // ButtonCase is also the row to click.
    put_mask(1,
             FormBuilder(8, 40)
                 .text_field(1, 1, "F010", 10, "abc")
                 .button(2, 1, "#F12", 6, "Ende")
                 .button(3, 1, "#f3", 6, "klein")
                 .button(4, 1, "#XYZ", 6, "fremd")
                 .button(5, 1, "#CR", 6, "OK")
                 .button(6, 1, "#ESC", 6, "Abbruch")
                 .bytes(),
             "0101");
    shared().field_name = "F010";
  }
};

// What one button gives in an entry and in a plain key wait. A button that names no key ends the
// entry with edit key "200", as Enter does, but the key wait with "000"; "#CR" gives "200" in
// both.
struct ButtonCase {
  int row;
  const char* entry_action;
  const char* entry_edit;
  const char* key_action;
  const char* key_edit;
};

TEST_F(ButtonTest, ButtonsNamedAfterKeysActAsTheseKeys) {
  const ButtonCase cases[] = {
      {2, "19", "000", "19", "000"},  // "#F12"
      {3, "00", "200", "00", "000"},  // lower case: no key
      {4, "00", "200", "00", "000"},  // not in the table
      {5, "00", "200", "00", "200"},  // "#CR" is Enter
      {6, "01", "000", "01", "000"},  // "#ESC"
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.row);
    forms.click(c.row, 2).release(c.row, 2);
    enter_mask();
    EXPECT_EQ(shared().action_code.view(), c.entry_action);
    EXPECT_EQ(shared().edit_key.view(), c.entry_edit);
    EXPECT_EQ(shared().event_kind.view(), "00");
    // The pause keeps this click from pairing with the one before it as a double click; the pause
    // at the end of the round does the same for the next button.
    forms.pause(100).click(c.row, 2).release(c.row, 2);
    read_key();
    EXPECT_EQ(shared().action_code.view(), c.key_action);
    EXPECT_EQ(shared().edit_key.view(), c.key_edit);
    forms.pause(100);
  }
  // The press is drawn and taken back with the rest of the form.
  EXPECT_GT(rec.count("fdbutdown"), 0);
  // Equal counts alone would also hold at zero and zero, hence the check above that a press was
  // drawn at all.
  EXPECT_EQ(rec.count("fdbutdown"), rec.count("fdshowrest"));
}

TEST_F(ButtonTest, ButtonLeavesTheCursorWhereItWas) {
  // Two steps right from place 1 make place 3. The click on the button must leave that "03" alone
  // and report the button in pointer_field instead.
  forms.key("Right").key("Right").click(6, 2).release(6, 2);
  enter_mask();
  ASSERT_EQ(shared().action_code.view(), "01");
  EXPECT_EQ(dialog().cursor_place.view(), "03");
  EXPECT_EQ(dialog().pointer_field.trimmed(), "#ESC");
}

TEST_F(DialogTest, CheckBoxesToggle) {
  start_twin();
  const std::pair<const char*, const char*> cases[] = {
      {"J", "N"}, {"N", "J"}, {" ", "J"}};
  for (auto [before, after] : cases) {
    SCOPED_TRACE(before);
    put_mask(1,
             FormBuilder(3, 20)
                 .text_field(1, 1, "F010", 5)
                 .check_box(2, 1, "F020", before)
                 .bytes(),
             "0101");
    forms.pause(100).click(2, 1);
    // Needed in every round: value_of below leaves field_name at "F020", and the entry is to start
    // in the text field.
    shared().field_name = "F010";
    enter_mask();
    EXPECT_EQ(shared().action_code.view(), "99");
    EXPECT_EQ(dialog().pointer_field.trimmed(), "F020");
    EXPECT_EQ(value_of("F020"), after);
    // The form of this round is released before put_mask stores the next one in the same zone.
    shared().current_zone = "01";
    free_zone_form();
  }
}

TEST_F(DialogTest, ClickFollowsTheLastSingleClick) {
  start_twin();
  put_mask(1, FormBuilder(2, 20).text_field(1, 1, "F010", 10).bytes(), "0101");
  shared().field_name = "F010";
  // The clicks fall at about 0, 20, 60 and 80. The gap of 20 makes the second a double click, the
  // gap of 40 lets the third count as a new single one, and the fourth pairs with the third.
  forms.click(1, 1).pause(20).click(1, 1).pause(40).click(1, 1).pause(20).click(
      1, 1);
  const char* kinds[] = {"00", "04", "00", "04"};
  for (const char* kind : kinds) {
    enter_mask();
    EXPECT_EQ(shared().action_code.view(), "99");
    EXPECT_EQ(shared().event_kind.view(), kind);
  }
}

TEST_F(DialogTest, AwaitSecondClickRunsTheWholeIntervalAcrossMidnight) {
  start_twin();
  put_mask(1, FormBuilder(2, 20).text_field(1, 1, "F010", 10).bytes(), "0101");
  // A day has 8,640,000 hundredths, so the wait begins 10 before the clock falls back to 0. A
  // final reading above 20 therefore means that more than 30 have passed, although the number
  // itself is far smaller than at the start.
  forms.clock().set(8'639'990);  // 23:59:59.90
  shared().event_kind = "00";
  await_second_click();
  EXPECT_EQ(shared().event_kind.view(), "00");
  EXPECT_EQ(dialog().wait_mode.view(), "0000");
  std::int64_t now = forms.clock().clock_time();
  EXPECT_GT(now, 20);  // more than 0.3 s later, after midnight
  EXPECT_LT(now, 100);

  // With the click already in the script, the same wait must end in a double click, "04", instead
  // of running out.
  forms.click(1, 1).release(1, 1);
  await_second_click();
  EXPECT_EQ(shared().event_kind.view(), "04");
}

// Moves on only when napped on, so a wait that spins on it never ends: it
// throws after too many readings instead.
class NapOnlyClock : public Clock {
 public:
  std::int64_t clock_time() override {
    if (++readings > 10'000) throw std::runtime_error("the wait spins");
    // 10,000 microseconds are one hundredth. The sum is kept in microseconds, so naps shorter than
    // a hundredth still add up: after 25,000 the clock reads kNoon + 2.
    return (kNoon + napped_us / 10'000) % kHundredthsPerDay;
  }
  void nap(std::chrono::microseconds d) override { napped_us += d.count(); }

  static constexpr std::int64_t kNoon = 4'320'000;
  std::int64_t napped_us = 0;
  int readings = 0;
};

TEST_F(DialogTest, PauseAndDoubleClickWaitNapUntilTheirEndingReading) {
  start_twin();
  struct WaitCase {
    const char* what;
    std::function<void()> wait;
    std::int64_t length;
  };
  const WaitCase cases[] = {
      {"pause", [] { pause_hundredths(5); }, 5},
      {"double-click wait", [] { await_second_click(); }, kDoubleClickInterval},
  };
  for (const WaitCase& c : cases) {
    NapOnlyClock nap_clock;
    set_clock(&nap_clock);
    c.wait();
    // Puts the fixture's clock back before nap_clock, a local of this round, is destroyed;
    // otherwise the dialog layer would keep a dangling pointer.
    set_clock(&ticking);
    SCOPED_TRACE(c.what);
    // The wait ends at the first reading past its length, not at the length itself: a pause of 5
    // naps 6 hundredths in all.
    EXPECT_EQ(nap_clock.napped_us / 10'000, c.length + 1);
    // Leaves room for about one reading per hundredth and a few more, 17 for the pause of 5, so a
    // wait that polls between its naps fails here.
    EXPECT_LE(nap_clock.readings, c.length + 12);
  }
}

TEST_F(DialogTest, ReleaseKeepsTheCursorPlaceForTheNextEntry) {
  start_twin();
  put_mask(1, FormBuilder(2, 20).text_field(1, 1, "F010", 10, "abcdef").bytes(),
           "0101");
  shared().field_name = "F010";
  // A release with no click before it ends the entry by itself. The cursor has been moved first,
  // so the place kept for the next entry is not simply the start of the field.
  forms.key("Right").key("Right").release(1, 5);
  enter_mask();
  EXPECT_EQ(shared().action_code.view(), "98");
  EXPECT_EQ(shared().event_kind.view(), "03");
  EXPECT_EQ(dialog().resume_place.view(), dialog().cursor_place.view());
}

TEST_F(DialogTest, EntryKeepsTheTypedValueInTheZone) {
  start_twin();
  put_mask(1, FormBuilder(2, 20).text_field(1, 1, "F010", 10).bytes(), "0101");
  shared().field_name = "F010";
  forms.type("M\u00fcller").key("Enter");
  enter_mask();
  EXPECT_EQ(shared().action_code.view(), "00");
  EXPECT_EQ(shared().edit_key.view(), "200");
  // The script types UTF-8 while the fields hold CP437, where the u umlaut is the single byte
  // 0x81. The value must arrive both in field_value and in the form kept by the zone.
  EXPECT_EQ(shared().field_value.trimmed(), "M\x81ller");
  EXPECT_EQ(value_of("F010"), "M\x81ller");
  EXPECT_EQ(dialog().resume_place.view(), "00");

  forms.key("Esc");
  enter_mask();
  EXPECT_EQ(shared().action_code.view(), "01");
  // F1 without a help library comes back as "08".
  help_block().put(0, 64, "");
  forms.key("F1");
  enter_mask();
  EXPECT_EQ(shared().action_code.view(), "08");
}

}  // namespace
}  // namespace blz::dialog
