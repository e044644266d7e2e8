// Adding, copying, changing and deleting banks in the record form, alone
// and against another user of the same file.
#include "app/dialog_harness.h"
#include "directory/bankfile/bank_file.h"

namespace blz::testing {
namespace {

using directory::bank_file_description;
using directory::list;
using isam::IndexedFile;
using isam::KeyRef;
using isam::OpenMode;

// Another program copy on the same "blz.idd".
struct OtherUser {
  IndexedFile file{"blz.idd", bank_file_description()};
  OtherUser() { EXPECT_EQ(file.open(OpenMode::kInputOutput).str(), "00"); }
  // Reads the record with this sort code and empty key text; `lock` holds it.
  std::string read(const std::string& code, bool lock = false) {
    directory::BankRecord r;
    r.set_search_key(code);
    std::string st =
        file.read(KeyRef::kAlternate, r.bytes(), nullptr, lock).str();
    return st == "00" ? std::string(r.view()) : st;
  }
};

// The stored record with this search key, or its status.
std::string stored(const std::string& key) { return OtherUser().read(key); }

class MaintenanceTest : public DialogTest {
 protected:
  CallResult session(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      std::string s(k);
      if (s.rfind("type:", 0) == 0) {
        forms().type(s.substr(5));
      } else {
        forms().key(k);
      }
    }
    forms().key("Esc");
    CallResult r = call();
    EXPECT_EQ(forms().pending(), 0u);
    return r;
  }
  void fresh_run() {
    app::reset_program_fields();
    forms::use_forms(&forms());
  }
};

TEST_F(MaintenanceTest, InsOnAnEmptyFileWritesRecordOne) {
  session({"Ins", "type:12345678", "Down", "type:Neue Bank", "Tab"});
  std::string r = stored("12345678");
  ASSERT_EQ(r.size(), 155u) << r;
  EXPECT_EQ(r.substr(0, 8), "00000001");
  EXPECT_EQ(r.substr(45, 9), "Neue Bank");
  EXPECT_EQ(list().line_key(1).sub(0, 8), "12345678");
  EXPECT_EQ(list().current_line.str(), "01");
}

// After a click in the list, the form's first entry still starts at the
// beginning of its field.
TEST_F(MaintenanceTest, AClickInTheListLeavesTheFormsEntryAtItsStart) {
  add_numbered_banks(3);
  forms().click(8, 31).release(8, 31).pause(50);  // list line 3
  session({"Ins", "type:12345678", "Tab"});
  EXPECT_EQ(stored("12345678").substr(8, 8), "12345678");
}

TEST_F(MaintenanceTest, TabWithEmptyKeysShowsTheNoticeAndTheFormAgain) {
  for (const char* notice_key : {"Enter", "Esc", "Tab"}) {
    forms().screens.clear();
    session({"Ins", "Tab", notice_key, "type:11112222", "Tab"});
    EXPECT_TRUE(forms().showed("muss angegeben werden!")) << notice_key;
    EXPECT_EQ(stored("11112222").substr(8, 8), "11112222") << notice_key;
    fresh_run();
    std::filesystem::remove("blz.idd");
  }
}

TEST_F(MaintenanceTest, CopyWithoutChangeIsRefusedAsExisting) {
  add_banks({{"10020030", "", "Berliner Bank"}});
  session({"F6", "Tab", "Enter", "Up", "type:ZWEIG", "Tab"});
  EXPECT_TRUE(forms().showed("Diese Bankleitzahl mit diesem"));
  std::string copy = stored("10020030ZWEIG");
  ASSERT_EQ(copy.size(), 155u) << copy;
  EXPECT_EQ(copy.substr(0, 8), "00000002");
  EXPECT_EQ(copy.substr(45, 13), "Berliner Bank");
  EXPECT_EQ(stored("10020030").substr(0, 8), "00000001");
}

TEST_F(MaintenanceTest, ChangeOnlyTheLongTextRewritesInPlace) {
  add_numbered_banks(30);
  session({"PgDn", "F3", "Down", "Down", "type:Lang", "Tab"});
  EXPECT_EQ(stored(code_of(11) + "BANK11").substr(72, 4), "Lang");
  EXPECT_EQ(list().top_key.sub(0, 8), code_of(8));
  EXPECT_EQ(highlighted_code(), code_of(11));
}

TEST_F(MaintenanceTest, ChangedKeyTextMovesTheRecordUnderItsNumber) {
  add_banks({{"10020030", "ABC", "A"}, {"10020030", "XYZ", "X"}});
  // To a new key (typed in lower case, stored folded).
  session({"F3", "Up", "type:müh", "Tab"});
  std::string moved = stored("10020030MUEH");
  ASSERT_EQ(moved.size(), 155u) << moved;
  EXPECT_EQ(moved.substr(0, 8), "00000001");
  EXPECT_EQ(stored("10020030ABC"), "23");
  // Retyped in lower case: the same stored key.
  fresh_run();
  session({"F3", "Up", "type:mueh", "Tab"});
  EXPECT_EQ(stored("10020030MUEH").substr(0, 8), "00000001");
}

TEST_F(MaintenanceTest, MoveToAnExistingKeyKeepsTheRecordUnderItsOldKey) {
  add_banks({{"10020030", "ABC", "A"}, {"10020030", "XYZ", "X"}});
  session({"F3", "Up", "type:XYZ", "Tab"});
  EXPECT_TRUE(forms().showed("Diese Bankleitzahl mit diesem"));
  EXPECT_EQ(stored("10020030ABC").substr(0, 8), "00000001");
  EXPECT_EQ(stored("10020030XYZ").substr(0, 8), "00000002");
}

// The notice, then the form again with every edit made, as for Ins and
// F6; the next Tab with a free key moves the record.
TEST_F(MaintenanceTest, MoveToAnExistingKeyGoesBackToTheFormWithTheEdits) {
  add_banks({{"10020030", "ABC", "A"}, {"10020030", "XYZ", "X"}});
  session({"F3", "Down", "type:Neu", "Up", "Up", "type:XYZ", "Tab", "Enter",
           "Up", "type:XYZ2", "Tab"});
  EXPECT_TRUE(forms().showed("Diese Bankleitzahl mit diesem"));
  const std::string moved = stored("10020030XYZ2");
  ASSERT_EQ(moved.size(), 155u) << moved;
  EXPECT_EQ(moved.substr(0, 8), "00000001");
  EXPECT_EQ(moved.substr(45, 4), "Neu ");
  EXPECT_EQ(stored("10020030ABC"), "23");
  EXPECT_EQ(stored("10020030XYZ").substr(0, 8), "00000002");
  EXPECT_EQ(stored("10020030XYZ").substr(45, 2), "X ");
}

// While the form is back after the notice, the other record is not held:
// another user may change it.
TEST_F(MaintenanceTest, TheOtherRecordIsNotHeldWhileTheFormIsBack) {
  add_banks({{"10020030", "ABC", "A"}, {"10020030", "XYZ", "X"}});
  std::string other_read;
  forms().at_each_wait = [&] {
    if (other_read.empty() && forms().showed("Diese Bankleitzahl mit diesem") &&
        forms().screen_text().find("Bankverbindung") != std::string::npos) {
      OtherUser other;
      other_read = other.read("10020030XYZ", true).substr(0, 8);
    }
  };
  session({"F3", "Up", "type:XYZ", "Tab", "Enter", "Esc"});
  forms().at_each_wait = nullptr;
  EXPECT_EQ(other_read, "00000002");
  EXPECT_EQ(stored("10020030ABC").substr(0, 8), "00000001");
}

TEST_F(MaintenanceTest, ChangeAcceptedWithAltXEndsTheList) {
  add_numbered_banks(3);
  forms().key("F3").key("Down").key("Down").type("Lang").key("Alt+X");
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(forms().pending(), 0u);
  EXPECT_EQ(stored(code_of(1) + "BANK1").substr(72, 4), "Lang");
}

TEST_F(MaintenanceTest, DeleteAsksFirst) {
  add_numbered_banks(3);
  session({"Down", "Del", "Esc"});
  EXPECT_TRUE(forms().showed("chen?") || forms().screens.size() > 2);
  // The question names the bank, inside its frame.
  EXPECT_TRUE(forms().showed("\u2502  " + code_of(2) + "  Bank 2"));
  EXPECT_EQ(stored(code_of(2) + "BANK2").substr(0, 8), "00000002");
  fresh_run();
  session({"Down", "Del", "Enter"});
  EXPECT_EQ(stored(code_of(2) + "BANK2"), "23");
  EXPECT_EQ(page_codes()[1], code_of(3));
}

// Two offices of one bank differ in their place alone: the question names
// it too.
TEST_F(MaintenanceTest, DeleteQuestionNamesThePlace) {
  add_banks({{"37040044", "KOELN", "Commerzbank Köln"},
             {"37040044", "KOELN 50667", "Commerzbank Köln"}});
  session({"Down", "Del", "Esc"});
  EXPECT_TRUE(forms().showed("Ort / Schl\u00fcssel KOELN 50667"));
  EXPECT_FALSE(forms().showed("Ort / Schl\u00fcssel KOELN     "));
}

TEST_F(MaintenanceTest, RecordHeldByAnotherUserIsNotShown) {
  add_numbered_banks(2);
  OtherUser other;
  ASSERT_EQ(other.read(code_of(1) + "BANK1", true).size(), 155u);
  for (const char* key : {"F3", "Del"}) {
    forms().screens.clear();
    session({key, "Enter"});
    EXPECT_TRUE(forms().showed("Datensatz gesperrt")) << key;
    EXPECT_FALSE(forms().showed("Bankverbindung")) << key;
    EXPECT_EQ(stored(code_of(1) + "BANK1").substr(0, 8), "00000001");
    fresh_run();
  }
}

TEST_F(MaintenanceTest, ChoosingARecordHeldByAnotherUserHandsItOver) {
  add_numbered_banks(2);
  OtherUser other;
  ASSERT_EQ(other.read(code_of(2) + "BANK2", true).size(), 155u);
  forms().key("Down").key("Enter").type("a");
  CallResult r = call();
  EXPECT_EQ(r.code, code_of(2));
  EXPECT_EQ(r.role, 'A');
}

TEST_F(MaintenanceTest, ChoosingARecordDeletedMeanwhileRefillsThePage) {
  add_numbered_banks(3);
  // While the list waits for the second key, another user deletes bank 2.
  forms().act_at_wait = 1;
  forms().act = [] {
    OtherUser other;
    directory::BankRecord r;
    r.record_number = "00000002";
    EXPECT_EQ(other.file.remove(r.bytes()).str(), "00");
  };
  forms().key("Down").key("Enter").key("Esc");
  CallResult r = call();
  EXPECT_FALSE(r.chose());
  EXPECT_EQ(page_codes()[1], code_of(3));
}

TEST_F(MaintenanceTest, AdditionWhoseNumberWasTakenTakesTheNextOne) {
  add_numbered_banks(1);
  // While the form is open another user adds record 00000002.
  forms().act_at_wait = 1;
  forms().act = [] {
    OtherUser other;
    directory::BankRecord r;
    r.record_number = "00000002";
    r.sort_code = "99999999";
    EXPECT_EQ(other.file.write(r.bytes(), 155).str(), "00");
  };
  session({"Ins", "type:55556666", "Tab"});
  std::string added = stored("55556666");
  ASSERT_EQ(added.size(), 155u) << added;
  EXPECT_EQ(added.substr(0, 8), "00000003");
  EXPECT_FALSE(forms().showed("Diese Bankleitzahl mit diesem"));
}

}  // namespace
}  // namespace blz::testing
