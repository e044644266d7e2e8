// Loading and showing masks from the mask library.
#include "masks/mask_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dialog/dialog_fields.h"
#include "dialog/zones.h"
#include "dialog_test_support.h"
#include "masks/mask_library_probe.h"
#include "masks/shared_mask_file.h"
#include "shared/working_fields.h"

namespace blz::masks {
namespace {

using testing_support::DialogTest;
using testing_support::FormBuilder;
using testing_support::mask_record;

// Each test starts with a freshly written library of three records, already open: a usable form, a
// name without a form, and a record longer than what is read of it. Tests that need another state
// close it first or point the environment variable elsewhere.
class MaskLibraryTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    start_twin();
    folder_ = testing_support::make_temp_folder();
    const std::string frage = FormBuilder(3, 30).label(2, 2, "Frage").bytes();
    std::string long_record = mask_record("lang", frage);
    // Spaces up to 4108 put the X bytes exactly behind the part that is read, so an X that got
    // through would change the length the zone reports.
    long_record.resize(4108, ' ');
    long_record.resize(5008, 'X');  // bytes 4109-5008 are never read
    testing_support::write_mask_library(folder_ + "/ueber.frm",
                                        {mask_record("blz-frage", frage),
                                         mask_record("kurz", ""), long_record});
    // Must come before the open, which takes the library's path from this variable.
    setenv("BLZ_MASK_LIBRARY", (folder_ + "/ueber.frm").c_str(), 1);
    open_mask_library();
    // A failure here ends SetUp, and the test body is then not run on a library that did not open.
    ASSERT_EQ(library_status().view(), "00");
    frage_length_ = frage.size() - 1;  // without the closing space
  }

  // Clears the recorded messages first, so that message_puts[0] belongs to this load. The mask
  // goes into whichever zone current_zone names; the helper leaves that choice to the test.
  void load(std::string_view name, std::string_view position = "0612") {
    rec.message_puts.clear();
    shared().mask_name = name;
    shared().mask_position = position;
    load_mask();
  }
  // Zones count from 1 as in current_zone, the table from 0; n must be at least 1.
  const dialog::ZoneEntry& zone(int n) {
    return dialog::dialog().zone_table[n - 1];
  }

  std::string folder_;
  // The length a zone should report for the form "Frage"; the pool offsets below are worked out
  // from it.
  std::size_t frage_length_ = 0;
};

TEST_F(MaskLibraryTest, LoadedMaskIsShownAtItsPosition) {
  load("blz-frage");
  EXPECT_EQ(shared().forms_status.view(), "00");
  EXPECT_EQ(zone(1).mask_name.view(), "blz-frage   ");
  EXPECT_EQ(zone(1).position.view(), "0612");
  EXPECT_EQ(zone(1).length, frage_length_);
  show_mask();
  EXPECT_EQ(shared().forms_status.view(), "00");
  // The mask stands at row 06, column 12, and the label at 2,2 inside it: row 6+2-1 = 7, column
  // 12+2-1 = 13, which is offset 12 in the line.
  EXPECT_EQ(forms.line(7).substr(12, 5), "Frage");
  EXPECT_TRUE(rec.messages().empty());
}

TEST_F(MaskLibraryTest, BytesBeyondTheFormHaveNoEffect) {
  load("lang");
  EXPECT_EQ(zone(1).length, frage_length_);
}

TEST_F(MaskLibraryTest, MissingMaskNamesItAndGetsTheStandByForm) {
  // The quoted name ends at the first two spaces in a row of the 12-character field. So "ab cd
  // ef" is cut to "ab cd", while the single closing space of "abcdefghijk " stays inside the
  // quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"blz-fehlt", "Maske: 'blz-fehlt' nicht gefunden"},
      {"abcdefghijkl", "Maske: 'abcdefghijkl' nicht gefunden"},
      {"abcdefghijk ", "Maske: 'abcdefghijk ' nicht gefunden"},
      {"ab cd  ef", "Maske: 'ab cd' nicht gefunden"},
      {"", "Maske: '' nicht gefunden"},
  };
  for (auto [name, text] : cases) {
    SCOPED_TRACE(name);
    // Queued before the load, because the message it brings up waits for a key.
    forms.key("Enter");
    load(std::string_view(name, std::strlen(name)));
    ASSERT_FALSE(rec.message_puts.empty());
    EXPECT_EQ(rec.message_puts[0], Text<80>(text).view());
    EXPECT_EQ(shared().forms_status.view(), "99");
    EXPECT_EQ(library_status()[0], '2');
    EXPECT_EQ(zone(1).length, 2);
    // The stand-by form is two bytes, each of value 1. A zone's start counts from 1 in the pool,
    // hence the -1.
    EXPECT_EQ(dialog::dialog().zone_pool.sub(zone(1).start - 1, 2), "\x01\x01");
    EXPECT_EQ(zone(1).mask_name.view(), Text<12>(name).view());
    // The stand-by form is drawn and the dialog goes on.
    show_mask();
    EXPECT_EQ(shared().forms_status.view(), "00");
  }
}

// With L the length of the form, zone 1 first holds 1 to L and zone 2 starts at L+1. Reloading
// zone 1 gives its bytes back, zone 2 moves down to 1, and the new two-byte form goes behind it at
// L+1.
TEST_F(MaskLibraryTest, LoadingIntoAFilledZoneFreesItFirst) {
  load("blz-frage");
  shared().current_zone = "02";
  load("blz-frage");
  ASSERT_EQ(zone(2).start, frage_length_ + 1);
  shared().current_zone = "01";
  forms.key("Enter");
  load("fehlt");
  EXPECT_EQ(zone(2).start, 1);
  EXPECT_EQ(zone(1).start, frage_length_ + 1);
  EXPECT_EQ(zone(1).length, 2);
}

// Unlike a missing mask, the record is found (status "00") but no stand-by form takes its place:
// the zone keeps the name and has start 0.
TEST_F(MaskLibraryTest, RecordWithOnlyANameIsInvalid) {
  forms.key("Enter");
  load("kurz");
  EXPECT_EQ(library_status().view(), "00");
  EXPECT_EQ(rec.messages(),
            std::vector<std::string>{"DIDAZE: Maske ung\u00fcltig!"});
  EXPECT_EQ(zone(1).start, 0);
  EXPECT_EQ(zone(1).mask_name.view(), "kurz        ");
}

TEST_F(MaskLibraryTest, ZoneOutOfRangeReadsNothing) {
  shared().current_zone = "11";
  forms.key("Enter");
  // A marker no file operation would set; finding it unchanged shows that the zone was refused
  // before the library was read.
  library_status() = "xx";
  load("blz-frage");
  EXPECT_EQ(shared().forms_status.view(), "99");
  EXPECT_EQ(library_status().view(), "xx");
}

TEST_F(MaskLibraryTest, ReadsWithoutMakingAnythingBesideTheLibrary) {
  // As the mask compiler leaves it: the library alone.
  close_mask_library();
  auto files = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      names.push_back(e.path().filename().string());
    return names;
  };
  // files() returns a finished list, so removing entries does not disturb a directory walk still
  // under way.
  for (const std::string& name : files())
    if (name != "ueber.frm") std::filesystem::remove(folder_ + "/" + name);
  open_mask_library();
  ASSERT_EQ(library_status().view(), "00");
  load("blz-frage");
  EXPECT_EQ(shared().forms_status.view(), "00");
  // Closed before the folder is listed, so the check also covers what closing might leave behind.
  close_mask_library();
  EXPECT_EQ(files(), std::vector<std::string>{"ueber.frm"});
}

TEST_F(DialogTest, TheMasksOfTheDialogAreCheckedWhole) {
  const std::string sound = FormBuilder(3, 30).label(2, 2, "Frage").bytes();
  std::string wide = sound;
  // The second byte of a form is its width in columns; 81 is one more than the screen's 80.
  wide[1] = char(81);  // 81 columns
  const std::vector<std::string> names = masks_of_dialog('1');
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0], "blz-wahl1");
  const std::string folder = testing_support::make_temp_folder();
  // One mask per case departs from the sound set. The empty name in "all sound" equals none of the
  // eight, so each of them gets the sound form.
  const struct {
    const char* what;
    const char* odd;   // the mask given `form`, or left out
    const char* form;  // nullptr: left out
    MaskFault::Kind kind;
  } cases[] = {
      {"all sound", "", "", MaskFault::Kind::kNone},
      {"missing", "satz-da!", nullptr, MaskFault::Kind::kMissing},
      {"all spaces", "blz-such1", "", MaskFault::Kind::kDamaged},
      {"too wide", "call-hilfe1", wide.c_str(), MaskFault::Kind::kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> records;
    for (const std::string& n : names) {
      if (n != c.odd)
        records.push_back(mask_record(n, sound));
      else if (c.form != nullptr)
        records.push_back(mask_record(n, c.form));
    }
    const std::string path = folder + "/" + c.what + ".frm";
    testing_support::write_mask_library(path, records);
    const MaskFault fault = check_masks(path, names);
    EXPECT_EQ(fault.kind, c.kind);
    // The fault names the mask at issue and leaves the name empty when there is none.
    EXPECT_EQ(fault.mask, c.kind == MaskFault::Kind::kNone ? "" : c.odd);
  }
  EXPECT_EQ(check_masks(folder + "/none.frm", names).kind,
            MaskFault::Kind::kUnreadable);
}

// The command's look at the library opens it as FLIB and hands that open
// on: the dialog's open takes it as it is, once; an open for another
// library, or one another program of the run holds, is not taken.
TEST_F(MaskLibraryTest, ProbeHandsItsOpenOnToTheDialogsOpen) {
  SharedMaskFile& f = shared_mask_file();
  // The library opened in SetUp has to go first: while it is open, the probe reads through an open
  // of its own and hands nothing on.
  close_mask_library();
  const MaskLibraryProbe probe = probe_mask_library();
  EXPECT_EQ(probe.status.str(), "00");
  ASSERT_NE(f.file, nullptr);
  // Kept to compare addresses later: the same object after open_mask_library() means that the
  // library was not opened a second time.
  const isam::IndexedFile* handed = f.file.get();
  EXPECT_TRUE(f.handed_on);
  EXPECT_TRUE(handed->is_open());
  open_mask_library();
  EXPECT_EQ(library_status().view(), "00");
  EXPECT_EQ(f.file.get(), handed);
  // The mark is cleared on taking, so one probe serves one open.
  EXPECT_FALSE(f.handed_on);
  load("blz-frage");
  EXPECT_EQ(shared().forms_status.view(), "00");

  // FLIB open in the run: the probe reads on its own and leaves it.
  EXPECT_EQ(probe_mask_library().status.str(), "00");
  EXPECT_EQ(f.file.get(), handed);
  EXPECT_TRUE(f.file->is_open());
  EXPECT_FALSE(f.handed_on);

  // Handed on for another library than the dialog opens: that one opens.
  close_mask_library();
  ASSERT_EQ(probe_mask_library().status.str(), "00");
  const std::string other = folder_ + "/andere.frm";
  testing_support::write_mask_library(other, {mask_record("kurz", "")});
  setenv("BLZ_MASK_LIBRARY", other.c_str(), 1);
  open_mask_library();
  EXPECT_EQ(library_status().view(), "00");
  // The open handed on was for ueber.frm; the path shows it was dropped in favour of the library
  // now set.
  EXPECT_EQ(f.file->path(), other);
  load("blz-frage");
  EXPECT_EQ(shared().forms_status.view(), "99");  // not in the other one
}

// The masks of the dialog are checked through the probe's open: the
// library is opened once. Taken away after the probe, it still reads.
TEST_F(MaskLibraryTest, MasksAreCheckedThroughTheProbesOpen) {
  const std::string sound = FormBuilder(3, 30).label(2, 2, "Frage").bytes();
  const std::vector<std::string> names = masks_of_dialog('1');
  std::vector<std::string> records;
  for (const std::string& n : names) records.push_back(mask_record(n, sound));
  const std::string path = folder_ + "/voll.frm";
  testing_support::write_mask_library(path, records);
  setenv("BLZ_MASK_LIBRARY", path.c_str(), 1);
  close_mask_library();
  const MaskLibraryProbe probe = probe_mask_library();
  ASSERT_EQ(probe.status.str(), "00");
  EXPECT_EQ(probe.variants, "1");
  // On POSIX systems a removed file stays readable through a descriptor already open. The check by
  // path must therefore fail, and the check through the probe can succeed only by using the
  // probe's open.
  ASSERT_TRUE(std::filesystem::remove(path));
  EXPECT_EQ(check_masks(path, names).kind, MaskFault::Kind::kUnreadable);
  const MaskFault fault = check_masks(probe, names);
  EXPECT_EQ(fault.kind, MaskFault::Kind::kNone) << fault.mask;
  // Handed on still, and what it reads is the library as it was.
  open_mask_library();
  EXPECT_EQ(library_status().view(), "00");
  load("blz-wahl1");
  EXPECT_EQ(shared().forms_status.view(), "00");
}

TEST_F(DialogTest, MissingLibraryFailsToOpen) {
  setenv("BLZ_MASK_LIBRARY", "/nonexistent/ueber.frm", 1);
  open_mask_library();
  EXPECT_EQ(library_status().view(), "35");
  // The name is known even though the open failed, and it comes without the folder.
  EXPECT_EQ(library_name().trimmed(), "ueber.frm");
}

}  // namespace
}  // namespace blz::masks
