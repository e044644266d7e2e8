// The zone pool, check_zone, find_field and field values.
#include "dialog/zones.h"

#include <gtest/gtest.h>

#include "dialog/dialog_fields.h"
#include "dialog_test_support.h"
#include "shared/working_fields.h"

namespace blz::dialog {
namespace {

using testing_support::DialogTest;
using testing_support::FormBuilder;

// A form of `length` significant bytes, all `fill` apart from the last.
std::string opaque_form(std::size_t length, char fill) {
  std::string f(length, fill);
  return f;
}

// store_zone_form takes its input from shared state, so the zone number and the form must both be
// set before the call.
void store_in(int zone, const std::string& form) {
  shared().current_zone.set(zone);
  dialog().zone_form = form;
  store_zone_form();
}

// Zones count from 1, the table from 0; zone 0 would index before the table.
const ZoneEntry& entry(int zone) { return dialog().zone_table[zone - 1]; }

class ZonePoolTest : public DialogTest {};

TEST_F(ZonePoolTest, StoresFromPositionOneWithoutTrailingSpaces) {
  store_in(1, opaque_form(100, 'a') + std::string(50, ' '));
  EXPECT_EQ(entry(1).start, 1);
  EXPECT_EQ(entry(1).length, 100);
  // The x characters show that loading overwrites the whole area: 100 bytes of form and 3996
  // spaces make up its 4096 bytes.
  dialog().zone_form.fill('x');
  load_zone_form();
  EXPECT_EQ(dialog().zone_form.view(),
            std::string(100, 'a') + std::string(3996, ' '));
}

TEST_F(ZonePoolTest, FreeingTheLowestOfThreeMovesTheOthersDown) {
  store_in(1, opaque_form(100, 'a'));
  store_in(2, opaque_form(200, 'b'));
  store_in(3, opaque_form(300, 'c'));
  // Starts count from 1 and the forms lie back to back: 1 + 100 + 200 = 301.
  ASSERT_EQ(entry(3).start, 301);
  shared().current_zone = "01";
  free_zone_form();
  EXPECT_EQ(entry(1).start, 0);
  EXPECT_EQ(entry(1).length, 0);
  EXPECT_TRUE(entry(1).mask_name.is_spaces());
  // Freeing zone 1 closes a gap of 100 bytes, so the starts go from 101 to 1 and from 301 to 201.
  // The pool bytes have to move together with the table entries, which the check of the first 500
  // bytes covers.
  EXPECT_EQ(entry(2).start, 1);
  EXPECT_EQ(entry(3).start, 201);
  EXPECT_EQ(dialog().zone_pool.sub(0, 500),
            std::string(200, 'b') + std::string(300, 'c'));
  // A new form goes behind the last one.
  store_in(1, opaque_form(10, 'd'));
  // Zone 3 starts at 201 and is 300 long, so the next free byte is 501. The place depends on the
  // end of the used pool, not on the zone number.
  EXPECT_EQ(entry(1).start, 501);
}

TEST_F(ZonePoolTest, FormThatReachesTheLastPoolByteDoesNotFit) {
  start_twin();
  store_in(1, opaque_form(4000, 'a'));  // next start 4001
  // 5120 - 4001 + 1 = 1120 bytes would end on byte 5120: refused.
  store_in(2, opaque_form(1120, 'b'));
  EXPECT_EQ(entry(2).start, 0);
  EXPECT_EQ(entry(2).length, 0);
  EXPECT_EQ(rec.messages().back(),
            "DIDAZE: Puffer\u00fcberlauf. Maske nicht ladbar!");
  // One byte less ends on 4001 + 1119 - 1 = 5119 and is accepted. The refused attempt before it
  // left start and length at 0, so the zone can be used again at once.
  store_in(2, opaque_form(1119, 'b'));
  EXPECT_EQ(entry(2).start, 4001);
  EXPECT_EQ(entry(2).length, 1119);
}

TEST_F(ZonePoolTest, AllSpacesFormIsRefusedAndTheEntryKept) {
  start_twin();
  // An empty form is all spaces, so nothing is left once trailing spaces are dropped. It is
  // reported instead of being stored with length 0.
  store_in(1, "");
  EXPECT_EQ(entry(1).start, 0);
  EXPECT_EQ(rec.messages().back(), "DIDAZE: Maske ung\u00fcltig!");
}

TEST_F(ZonePoolTest, EmptyZoneFormGivesSpacesAndAMessage) {
  start_twin();
  shared().current_zone = "04";
  dialog().zone_form.fill('x');
  load_zone_form();
  EXPECT_TRUE(dialog().zone_form.is_spaces());
  // Saving needs a stored form just as loading does, so the same empty zone gives the message a
  // second time.
  save_zone_form();
  EXPECT_EQ(rec.messages(),
            (std::vector<std::string>{"DIDAZE: Zonenzeiger leer!",
                                      "DIDAZE: Zonenzeiger leer!"}));
}

TEST_F(DialogTest, ZoneElevenIsRefusedOnEveryCall) {
  start_twin();
  shared().current_zone = "11";
  for (int i = 0; i < 2; ++i) {
    // Set again in each round, so that "01" can come from nowhere but check_zone.
    shared().action_code = "07";
    check_zone();
    EXPECT_EQ(shared().forms_status.view(), "99");
    EXPECT_EQ(shared().action_code.view(), "01");
  }
  EXPECT_EQ(rec.messages(), (std::vector<std::string>{
                                "DIDAZE: Zonenbereich \u00fcberschritten!",
                                "DIDAZE: Zonenbereich \u00fcberschritten!"}));
  // Nothing further is done on such a zone.
  rec.calls.clear();
  // The zone is still 11, so the request must end before it reaches the forms library.
  get_field_value();
  EXPECT_EQ(rec.count("fdgetvalue"), 0);
  // 10 is the highest zone accepted, and a good check also clears the "99" left by the bad one.
  shared().current_zone = "10";
  check_zone();
  EXPECT_EQ(shared().forms_status.view(), "00");
}

class FieldTest : public DialogTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since start_twin and put_mask build on the fixture.
    DialogTest::SetUp();
    start_twin();
    put_mask(1,
             FormBuilder(5, 40)
                 .text_field(1, 1, "F010", 10, "eins")
                 .text_field(2, 1, "F020", 10, "zwei")
                 .text_field(3, 1, "F030", 10, "drei")
                 .bytes(),
             "0301");
  }
};

TEST_F(FieldTest, FieldsAreFoundInAnyOrderAcrossTheWrap) {
  // The walk goes on from the last field found. F030 is reached going forward, while F010 lies
  // before it and is met only after the walk starts again at the top.
  EXPECT_EQ(value_of("F030"), "drei");
  EXPECT_EQ(value_of("F010"), "eins");  // one restart
  EXPECT_EQ(value_of("F020"), "zwei");
  // In order, each costs one step of the walk.
  rec.calls.clear();
  EXPECT_EQ(value_of("F030"), "drei");
  EXPECT_EQ(rec.count("fdfindnext"), 1);
}

TEST_F(FieldTest, MissingFieldGivesUpAfterTwoRestarts) {
  rec.calls.clear();
  shared().field_name = "F990";
  get_field_value();
  // The caller sees "99", while the message shows "01" with the field name. Code that tests the
  // result must look for the first.
  EXPECT_EQ(shared().forms_status.view(), "99");
  EXPECT_EQ(rec.count("fdgetvalue"), 0);
  // Two restarts, then the message's own walk.
  EXPECT_EQ(rec.count("fdfindstart"), 3);
  ASSERT_FALSE(rec.messages().empty());
  EXPECT_EQ(rec.messages().back(), "FORMDLG ERROR: 01/F990");
}

TEST_F(FieldTest, PutShowsTheValueInTheColourAndKeepsItInTheZone) {
  shared().field_name = "F020";
  shared().field_value = "neu";
  dialog().field_colour = "L";
  // The colour applies between colour_on and colour_off, so the value has to be put inside this
  // pair.
  colour_on();
  put_field_value();
  colour_off();
  EXPECT_EQ(forms.line(4).substr(0, 10), "neu       ");
  EXPECT_EQ(forms.attribute_at(4, 1), 0x4E);
  EXPECT_EQ(value_of("F020"), "neu");
  // The zone's stored form holds the value: it survives a redraw.
  redraw_masks();
  EXPECT_EQ(forms.line(4).substr(0, 3), "neu");
}

TEST_F(DialogTest, ReleaseRedrawsOnlyTheZonesBelow) {
  start_twin();
  put_mask(1, FormBuilder(1, 10).label(1, 1, "unten").bytes(), "0101");
  // Both masks are put at "0101", so zone 2 covers zone 1 and its release has something to bring
  // back.
  put_mask(2, FormBuilder(1, 10).label(1, 1, "oben").bytes(), "0101");
  ASSERT_EQ(forms.line(1).substr(0, 4), "oben");
  rec.calls.clear();
  shared().current_zone = "02";
  release_mask();
  // One form is shown again, that of zone 1. The current zone must still be 02 afterwards,
  // although zone 1 was drawn in between.
  EXPECT_EQ(rec.count("fdshowform"), 1);
  EXPECT_EQ(forms.line(1).substr(0, 5), "unten");
  EXPECT_EQ(shared().current_zone.view(), "02");
  EXPECT_TRUE(entry(2).mask_name.is_spaces());
  EXPECT_NE(entry(2).start, 0);  // the form stays until the zone is loaded
}

}  // namespace
}  // namespace blz::dialog
