// The bank file "blz.idd": record layout, opening, folding on write, record
// numbers, starts and reads, locks against another user, and the two
// messages.
#include "directory/bankfile/bank_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "directory/bankfile/bank_file_messages.h"
#include "shared/digits.h"

namespace blz::directory {
namespace {

using isam::IndexedFile;
using isam::KeyRef;
using isam::OpenMode;
using isam::StartOp;

// Records every message the bank file shows.
struct RecordingMessages : BankFileMessages {
  std::vector<std::string> events;
  // The prompt is recorded with its padding to 80 characters, so expected texts must be padded as
  // well.
  void ask_on_message_line(const Text<80>& prompt, char colour) override {
    events.push_back(std::string("ask ") + colour + " " + prompt.str());
  }
  void show_message(const Text<80>& text) override {
    events.push_back("show " + text.str());
  }
  void redraw_masks() override { events.push_back("redraw"); }
};

// The search key of a record with this sort code and key text.
std::string key(const char* sort_code, const char* key_text) {
  // The sort code is padded to its 8 bytes so that the key text starts at the ninth: "100" and "A"
  // give "100", five spaces and "A".
  return Text<8>(sort_code).str() + key_text;
}

// The event expected for a file error: a prompt in colour L that names the status and is padded to
// 80 characters. In the tests below a "redraw" follows it.
std::string file_error(const char* status) {
  return "ask L " +
         Text<80>(std::string("Dateifehler ") + status + " bei Datei blz")
             .str();
}

class BankFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/bankfileXXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/blz.idd";
    // The reset also puts back the default path, so the test's own path has to be set after it.
    reset_bank_file();
    set_bank_file_path(path);
    set_bank_file_messages(&messages);
  }
  void TearDown() override {
    reset_bank_file();
    // The pointer refers to a member of this fixture and must be gone before the fixture is
    // destroyed.
    set_bank_file_messages(nullptr);
    std::filesystem::remove_all(dir);
  }

  // Fills the record area and writes it; returns the status.
  std::string add(const char* number, const char* sort_code,
                  const char* key_text, const char* short_text = "") {
    BankRecord& r = bank_record();
    // Clearing the whole record first keeps fields that are not set here from carrying over values
    // of an earlier read or write.
    r = BankRecord{};
    r.record_number = number;
    r.sort_code = sort_code;
    r.key_text = key_text;
    r.short_text = short_text;
    write_bank_record();
    return bank_file_status().str();
  }
  // Another program copy working on the same file.
  std::unique_ptr<IndexedFile> other_user() {
    auto f = std::make_unique<IndexedFile>(path, bank_file_description());
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns a pointer.
    EXPECT_EQ(f->open(OpenMode::kInputOutput).str(), "00");
    return f;
  }

  std::string dir, path;
  RecordingMessages messages;
};

TEST(BankRecordTest, LayoutOfTheFields) {
  BankRecord r;
  r.record_number = "00000042";
  r.sort_code = "10020030";
  r.key_text = "KEY";
  r.short_text = "Short";
  r.long_text = "Long";
  r.extra_text = "Extra";
  r.short_code = "12345";
  std::string_view v = r.view();
  // The fields follow each other without gaps: 8 + 8 + 29 + 27 + 58 + 20 + 5 = 155 bytes. A change
  // to one width moves the fields after it and alters the file format.
  ASSERT_EQ(v.size(), 155u);
  EXPECT_EQ(v.substr(0, 8), "00000042");
  EXPECT_EQ(v.substr(8, 8), "10020030");
  EXPECT_EQ(v.substr(16, 29), Text<29>("KEY").view());
  EXPECT_EQ(v.substr(45, 27), Text<27>("Short").view());
  EXPECT_EQ(v.substr(72, 58), Text<58>("Long").view());
  EXPECT_EQ(v.substr(130, 20), Text<20>("Extra").view());
  EXPECT_EQ(v.substr(150, 5), "12345");
  // The search key is a view over two neighbouring fields, sort code and key text, 8 + 29 = 37
  // bytes. It works because nothing lies between them.
  EXPECT_EQ(r.search_key(), "10020030KEY" + std::string(26, ' '));
}

TEST_F(BankFileTest, MissingFileIsCreatedEmpty) {
  open_bank_file();
  EXPECT_EQ(bank_file_status().str(), "00");
  EXPECT_TRUE(bank_file_open());
  EXPECT_TRUE(messages.events.empty());
  // An empty file has no highest number to count from, so numbering begins at 1.
  next_record_number();
  EXPECT_EQ(bank_record().record_number.str(), "00000001");
  close_bank_file();
  EXPECT_EQ(bank_file_status().str(), "00");
  EXPECT_FALSE(bank_file_open());
  close_bank_file();  // not open: nothing
  EXPECT_TRUE(messages.events.empty());
}

// While it is open for changes the file keeps a write-ahead log beside it;
// closed, it is one file again (and its lock file), which can be copied or
// shipped as it is.
TEST_F(BankFileTest, OneFileWhenClosed) {
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    // A directory iterator gives the names in no fixed order, so they are sorted for the
    // comparison.
    std::sort(names.begin(), names.end());
    return names;
  };
  open_bank_file();
  ASSERT_EQ(add("00000001", "10000000", "EINS"), "00");
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
  close_bank_file();
  EXPECT_EQ(files(), (std::vector<std::string>{"blz.idd", "blz.idd.lck"}));
  IndexedFile copy(path, bank_file_description());
  // A second file object reads the record after the close, which shows that the data is in the
  // main file and did not depend on the log.
  ASSERT_EQ(copy.open(OpenMode::kInput).str(), "00");
  bank_record().record_number = "00000001";
  EXPECT_EQ(copy.read(KeyRef::kPrime, bank_record().bytes()).str(), "00");
}

TEST_F(BankFileTest, DefaultNameInTheCurrentFolder) {
  reset_bank_file();
  EXPECT_EQ(bank_file_path(), "blz.idd");
  // The default name is relative, so the file appears in whatever folder is current when it is
  // opened. The old folder is put back straight after the open, before the checks and before the
  // temporary folder is removed.
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  open_bank_file();
  std::filesystem::current_path(here);
  EXPECT_EQ(bank_file_status().str(), "00");
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(BankFileTest, ExistingFileThatCannotBeOpenedIsNeverRecreated) {
  { std::ofstream(path) << std::string(3000, 'x'); }
  // The file is there but its 3000 bytes are no indexed file. Creation is meant for a missing
  // file, so the open must fail with "9A" and leave the content alone, as the unchanged size
  // shows.
  open_bank_file();
  EXPECT_EQ(bank_file_status().str(), "9A");
  EXPECT_FALSE(bank_file_open());
  EXPECT_EQ(messages.events,
            (std::vector<std::string>{file_error("9A"), "redraw"}));
  EXPECT_EQ(std::filesystem::file_size(path), 3000u);

  // Held exclusively by another program.
  std::filesystem::remove(path);
  // This holder keeps its exclusive hold until the end of the test, so the open below meets a file
  // in use and reports "9D" instead of "9A".
  IndexedFile holder(path, bank_file_description());
  ASSERT_EQ(holder.open(OpenMode::kOutput, isam::Sharing::kExclusive).str(),
            "00");
  messages.events.clear();
  open_bank_file();
  EXPECT_EQ(bank_file_status().str(), "9D");
  EXPECT_EQ(messages.events,
            (std::vector<std::string>{file_error("9D"), "redraw"}));
}

// An open moved out of this state and into it again (the command hands its
// check's open on to the dialog): taken only for the file and store that
// open_bank_file would open, into a state without an open file, with the
// open's status and read-only flag.
TEST_F(BankFileTest, OpenFileIsHandedOnToTheFileItWouldOpen) {
  open_bank_file();
  ASSERT_EQ(bank_file_status().view(), "00");
  OpenBankFile open = take_open_bank_file();
  EXPECT_FALSE(bank_file_open());
  ASSERT_NE(open.file, nullptr);
  EXPECT_TRUE(open.file->is_open());
  EXPECT_EQ(take_open_bank_file().file, nullptr);  // nothing open any more

  set_bank_file_path(dir + "/andere.idd");
  EXPECT_FALSE(adopt_open_bank_file(open));
  setenv("BLZ_DATABASE", "dbname=elsewhere", 1);
  set_bank_file_path(path);
  EXPECT_FALSE(adopt_open_bank_file(open));
  unsetenv("BLZ_DATABASE");
  ASSERT_NE(open.file, nullptr);

  bank_file_status() = "xx";
  EXPECT_TRUE(adopt_open_bank_file(open));
  EXPECT_TRUE(bank_file_open());
  EXPECT_FALSE(bank_file_read_only());
  EXPECT_EQ(bank_file_status().view(), "00");
  EXPECT_EQ(add("00000001", "10000000", "BERLIN"), "00");
  // A state with an open file takes none.
  OpenBankFile again = take_open_bank_file();
  open_bank_file();
  EXPECT_FALSE(adopt_open_bank_file(again));
}

TEST_F(BankFileTest, NextRecordNumber) {
  struct Case {
    const char* highest;  // nullptr: empty file
    const char* next;
  };
  // The next number is the highest plus one, in eight digits. "00000009" carries to "00000010",
  // 99999999 + 1 loses its ninth digit and gives "00000000", and "0000004A" is not a number, so
  // counting starts again at 1.
  for (const Case& c :
       {Case{nullptr, "00000001"}, Case{"00000041", "00000042"},
        Case{"0000004A", "00000001"}, Case{"99999999", "00000000"},
        Case{"00000009", "00000010"}}) {
    reset_bank_file();
    set_bank_file_path(path);
    std::filesystem::remove(path);
    open_bank_file();
    // The low record is there in every case, so a result of 00000042 shows that the highest number
    // counts and not the first one found.
    ASSERT_EQ(add("00000003", "100", "LOW"), "00");
    if (c.highest != nullptr) {
      ASSERT_EQ(add(c.highest, "200", "HIGH"), "00");
    }
    // The empty case is made by deleting the one record again. The number 3 it had leaves no
    // trace, and numbering goes back to 1.
    if (c.highest == nullptr) {
      BankRecord& r = bank_record();
      r.record_number = "00000003";
      delete_bank_record();
    }
    next_record_number();
    EXPECT_EQ(bank_record().record_number.str(), c.next)
        << (c.highest ? c.highest : "empty");
  }
}

TEST_F(BankFileTest, WriteFoldsTheSearchKey) {
  open_bank_file();
  struct Case {
    std::string sort_code, key_text, stored;
  };
  // An umlaut becomes two letters and sharp s becomes SS, everything in upper case. Because the
  // text can grow, folding works on the 37 bytes as a whole and not field by field.
  const Case cases[] = {
      {"10000000", "M\x81ller", "10000000MUELLER"},
      {"20000000",
       "stra\xe1"
       "e",
       "20000000STRASSE"},
      // An umlaut in the sort-code part pushes the key text on by one.
      {"3000000\x84", "abc", "3000000AEABC"},
      // Expansions push the last characters out of the 37.
      {"40000000", std::string(27, 'x') + "\x94\x94",
       "40000000" + std::string(27, 'X') + "OE"},
  };
  int n = 1;
  for (const Case& c : cases) {
    BankRecord& r = bank_record();
    r = BankRecord{};
    // Every case gets its own record number, so a "22" here could come only from the search key.
    store_digits(r.record_number.data(), 8, n++);
    r.sort_code = c.sort_code;
    r.key_text = c.key_text;
    write_bank_record();
    EXPECT_EQ(bank_file_status().str(), "00");
    // The write folds the key in the record area itself, so the caller sees the stored form
    // afterwards. In the last case 8 + 27 + 2 = 37 bytes grow to 39, and the cut back to 37 drops
    // the second "OE".
    EXPECT_EQ(r.search_key(), Text<37>(c.stored).view());
    BankRecord read;
    // Reading with a record that holds nothing but the folded key proves that this is the form in
    // the file's index.
    read.set_search_key(c.stored);
    r = read;
    read_bank_record_locked();
    EXPECT_EQ(bank_file_status().str(), "00") << c.stored;
  }
  // Duplicates: the same folded key, or the same record number.
  EXPECT_EQ(add("00000099", "10000000", "MUELLER"), "22");
  EXPECT_EQ(add("00000098", "10000000", "m\x81ller"), "22");
  // The key is new here; the "22" comes from record number 1, which the first case already used.
  EXPECT_EQ(add("00000001", "90000000", "OTHER"), "22");
  EXPECT_TRUE(messages.events.empty());  // write reports nothing itself
}

TEST_F(BankFileTest, StartsAndReadsInSearchKeyOrder) {
  open_bank_file();
  // Written in the order C, A, B, so that search-key order (2, 3, 1) differs from record-number
  // order (1, 2, 3) and a walk along the wrong key would be noticed.
  ASSERT_EQ(add("00000001", "300", "C"), "00");
  ASSERT_EQ(add("00000002", "100", "A"), "00");
  ASSERT_EQ(add("00000003", "200", "B"), "00");
  // A start just sets the position for the key in the record area. The record itself arrives with
  // the next read, forward or backward.
  auto start_at = [](std::string_view key, StartOp op) {
    bank_record().set_search_key(key);
    start_bank_file(op);
    return bank_file_status().str();
  };
  auto next = [] {
    read_next_bank_record();
    return bank_file_status().str() == "00" ? bank_record().record_number.str()
                                            : bank_file_status().str();
  };
  auto previous = [] {
    read_previous_bank_record();
    return bank_file_status().str() == "00" ? bank_record().record_number.str()
                                            : bank_file_status().str();
  };
  // 37 bytes of 0 sort before any key and 37 bytes of 255 after any, so the two starts reach the
  // first and the last record without knowing their keys.
  const std::string lowest(37, '\0'), highest(37, '\xff');
  EXPECT_EQ(start_at(lowest, StartOp::kGreaterOrEqual), "00");  // first page
  EXPECT_EQ(next(), "00000002");
  EXPECT_EQ(next(), "00000003");
  EXPECT_EQ(next(), "00000001");
  EXPECT_EQ(next(), "10");
  EXPECT_EQ(start_at(highest, StartOp::kLessOrEqual), "00");  // last page
  EXPECT_EQ(previous(), "00000001");
  EXPECT_EQ(previous(), "00000003");
  EXPECT_EQ(start_at(key("200", "B"), StartOp::kGreater), "00");
  EXPECT_EQ(next(), "00000001");
  EXPECT_EQ(start_at(key("200", "B"), StartOp::kLess), "00");
  EXPECT_EQ(previous(), "00000002");
  EXPECT_EQ(previous(), "10");
  // Nothing lies above the last key, so the start fails with "23". It leaves no position behind,
  // and the read after it gives "46" rather than the "10" of a normal end.
  EXPECT_EQ(start_at(key("300", "C"), StartOp::kGreater), "23");
  EXPECT_EQ(next(), "46");
  // This start goes by record number and not by search key: the reads back give 3 and then 2,
  // where the search-key order would give 1 and then 3.
  start_bank_file_at_end();
  EXPECT_EQ(bank_file_status().str(), "00");
  EXPECT_EQ(previous(), "00000003");
  EXPECT_EQ(previous(), "00000002");
  // Read by record number, without a lock.
  bank_record().record_number = "00000001";
  read_bank_record_by_number();
  EXPECT_EQ(bank_file_status().str(), "00");
  EXPECT_EQ(bank_record().sort_code.str(), Text<8>("300").str());
  bank_record().record_number = "00000077";
  read_bank_record_by_number();
  EXPECT_EQ(bank_file_status().str(), "23");
  // A failed read leaves the record area as it was, so the data of record 1 is still there.
  // Callers must test the status before using the fields.
  EXPECT_EQ(bank_record().sort_code.str(), Text<8>("300").str());  // kept
}

TEST_F(BankFileTest, RewriteAndDeleteReports) {
  open_bank_file();
  ASSERT_EQ(add("00000001", "100", "A", "old"), "00");
  ASSERT_EQ(add("00000002", "200", "B"), "00");
  bank_record().set_search_key(key("100", "A"));
  read_bank_record_locked();
  ASSERT_EQ(bank_file_status().str(), "00");
  bank_record().short_text = "new";
  // The literal is split because the b and e after the escape would be taken as hex digits. The
  // rewrite folds the umlaut like a write does, which is why the record is found under "UEBER"
  // below.
  bank_record().key_text =
      "\x9a"
      "ber";
  rewrite_bank_record();
  EXPECT_EQ(bank_file_status().str(), "00");
  EXPECT_TRUE(messages.events.empty());
  commit_bank_file();

  // Another copy deletes the record meanwhile: file error 23, twice.
  bank_record().set_search_key(key("100", "UEBER"));
  read_bank_record_locked();
  ASSERT_EQ(bank_record().short_text.str(), Text<27>("new").str());
  // The commit gives up our lock on the record; while it was held the other copy could not delete
  // it.
  commit_bank_file();
  auto other = other_user();
  BankRecord gone = bank_record();
  ASSERT_EQ(other->remove(gone.bytes()).str(), "00");
  // The record area still holds the deleted record. Unlike a write, a rewrite shows its errors
  // itself, and here each report comes twice, as prompt and redraw.
  rewrite_bank_record();
  EXPECT_EQ(bank_file_status().str(), "23");
  const std::vector<std::string> twice23 = {file_error("23"), "redraw",
                                            file_error("23"), "redraw"};
  EXPECT_EQ(messages.events, twice23);
  messages.events.clear();
  delete_bank_record();
  EXPECT_EQ(messages.events, twice23);
  messages.events.clear();

  // A rewrite that makes the search key a duplicate: "22", twice.
  bank_record().set_search_key(key("200", "B"));
  read_bank_record_locked();
  bank_record().set_search_key(key("100", "UEBER"));
  ASSERT_EQ(other->write(gone.bytes(), 155).str(), "00");
  rewrite_bank_record();
  EXPECT_EQ(bank_file_status().str(), "22");
  // Two reports of two events each, prompt and redraw.
  EXPECT_EQ(messages.events.size(), 4u);
}

// The file error after a failed change names the file and the cause first
// (here a limit on the size of a file, met by the write-ahead log), then
// asks with the status as ever; a damaged file says what to do.
TEST_F(BankFileTest, AFileErrorNamesTheFileAndTheCause) {
  open_bank_file();
  ASSERT_EQ(add("00000001", "10000000", "EINS"), "00");
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    messages.events.clear();
    begin_bank_file_change_group();
    for (int n = 2; n < 3000; ++n) {
      add(std::to_string(10000000 + n).c_str(), "20000000",
          std::to_string(n).c_str(), "ein recht langer Text");
    }
    end_bank_file_change_group();
    if (bank_file_status().str() != "30") std::_Exit(2);
    bank_file_error();
    const bool told =
        messages.events.size() == 3 &&
        messages.events[0] ==
            "show " + Text<80>(std::filesystem::absolute(path).string() +
                               ": Dateigr\x94\xe1" "e begrenzt")
                          .str() &&
        messages.events[1] == file_error("30");
    std::_Exit(told ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << WEXITSTATUS(status);
  close_bank_file();

  // A damaged file: its page of records overwritten.
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 3);
    f << std::string(12, '\xa5');
  }
  messages.events.clear();
  open_bank_file();
  bank_record().record_number = "00000001";
  read_bank_record_by_number();
  ASSERT_EQ(bank_file_status().str(), "9B");
  {
    bank_file_error();
    ASSERT_GE(messages.events.size(), 3u);
    EXPECT_NE(messages.events[0].find("Datei besch\x84" "digt"),
              std::string::npos)
        << messages.events[0];
    EXPECT_NE(messages.events[1].find("Sicherung"), std::string::npos)
        << messages.events[1];
    EXPECT_EQ(messages.events[2], file_error("9B"));
  }
}

TEST_F(BankFileTest, RecordLockedByAnotherUser) {
  open_bank_file();
  ASSERT_EQ(add("00000001", "100", "A", "mine"), "00");
  auto other = other_user();
  BankRecord theirs = bank_record();
  // The last argument asks for a lock, which the other copy keeps until it commits.
  ASSERT_EQ(
      other->read(KeyRef::kAlternate, theirs.bytes(), nullptr, true).str(),
      "00");

  bank_record().set_search_key(key("100", "A"));
  // A marker that is not in the file, so that the check below shows whether the refused read
  // touched the record area.
  bank_record().short_text = "before";
  read_bank_record_locked();
  EXPECT_EQ(bank_file_status().str(), "9D");
  // 68 is the letter D as a number: the second byte of the status is a character code here, not a
  // digit.
  EXPECT_EQ(bank_file_status()[1], 68);
  EXPECT_EQ(bank_record().short_text.str(),
            Text<27>("before").str());  // unchanged
  // A locked record is announced by this separate call and not by the read itself, so the caller
  // decides whether to show it.
  record_locked_message();
  EXPECT_EQ(messages.events,
            (std::vector<std::string>{
                "show Datensatz gesperrt" + std::string(62, ' '), "redraw"}));
  messages.events.clear();

  // A rewrite without our own lock meets theirs: one file error.
  bank_record() = theirs;
  // A lock conflict is reported once, where "23" and "22" in the test before are reported twice.
  rewrite_bank_record();
  EXPECT_EQ(bank_file_status().str(), "9D");
  EXPECT_EQ(messages.events,
            (std::vector<std::string>{file_error("9D"), "redraw"}));

  // Their commit releases it.
  ASSERT_EQ(other->commit().str(), "00");
  read_bank_record_locked();
  EXPECT_EQ(bank_file_status().str(), "00");
  // The roles are now exchanged: our locked read keeps the other copy out until commit_bank_file.
  EXPECT_EQ(
      other->read(KeyRef::kAlternate, theirs.bytes(), nullptr, true).str(),
      "9D");
  commit_bank_file();
  EXPECT_EQ(
      other->read(KeyRef::kAlternate, theirs.bytes(), nullptr, true).str(),
      "00");
}

TEST_F(BankFileTest, FailedStatusRule) {
  // Unsuccessful means: above "0" followed by the byte 255.
  struct Case {
    std::string status;
    bool failed;
  };
  // The status is compared as text, byte by byte. "02" and "0" with 255 are not above the limit,
  // "10" is, and two spaces count as no failure because a space sorts before "0".
  for (const Case& c :
       {Case{"00", false}, Case{"02", false},
        Case{std::string("0\xff", 2), false}, Case{"10", true},
        Case{"23", true}, Case{"9D", true}, Case{"  ", false}}) {
    bank_file_status() = c.status;
    EXPECT_EQ(bank_file_failed(), c.failed) << c.status;
  }
}

// Program copies started at the same moment on a folder without the file:
// one creates it, the others open it, and nobody's first record is lost to
// a second creation that empties the file.
TEST_F(BankFileTest, CopiesStartingAtOnceAllKeepTheirRecords) {
  constexpr int kCopies = 8;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(path);
    // The pipe is the starting signal. A read on it blocks while any process still has the write
    // end open, so each child closes its own copy first, and the parent closes the last one when
    // every child exists.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> copies;
    for (int c = 0; c < kCopies; ++c) {
      pid_t pid = fork();
      if (pid == 0) {
        ::close(start[1]);
        char go;
        if (::read(start[0], &go, 1) != 0) _exit(3);  // all go at the close
        open_bank_file();
        // The exit code tells the status: 100 + its first digit.
        if (bank_file_failed()) _exit(100 + bank_file_status()[0] - '0');
        BankRecord& r = bank_record();
        r = BankRecord{};
        // Numbers 1 to 8 and sort codes 10000000 to 10000007 differ between the copies, so a "22"
        // cannot come from the data, and a failure points to the opening or writing itself.
        store_digits(r.record_number.data(), 8, c + 1);
        r.sort_code = "1000000" + std::to_string(c);
        r.key_text = "COPY";
        write_bank_record();
        _exit(bank_file_failed() ? 200 + bank_file_status()[0] - '0' : 0);
      }
      copies.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : copies) {
      int st = 0;
      waitpid(pid, &st, 0);
      EXPECT_TRUE(WIFEXITED(st)) << st;
      EXPECT_EQ(WEXITSTATUS(st), 0) << "1xx: open, 2xx: write failed";
    }
    open_bank_file();
    ASSERT_EQ(bank_file_status().str(), "00");
    // Success in every child is not enough: a second creation would empty the file after an
    // earlier write had reported "00". Reading back all eight numbers shows that this did not
    // happen.
    for (int c = 0; c < kCopies; ++c) {
      store_digits(bank_record().record_number.data(), 8, c + 1);
      read_bank_record_by_number();
      EXPECT_EQ(bank_file_status().str(), "00") << c;
    }
    close_bank_file();
  }
}

// A program that ends with exit() while the file is open, without closing
// it (a caller that never calls the close-down entry, a tool built on the
// bank file), ends with its own status: the static objects' destructors do
// not depend on each other's order. Its lock and its open change group go
// with it.
TEST_F(BankFileTest, ProcessEndingWithTheFileOpenExitsCleanly) {
  open_bank_file();
  ASSERT_EQ(add("00000001", "10000000", "EINS"), "00");
  // Closed before the fork, so that each child opens the file for itself and does not inherit an
  // open one from the parent.
  close_bank_file();
  struct Case {
    const char* what;
    bool lock_a_record;
    bool open_change_group;
  };
  for (const Case& c :
       {Case{"open", false, false}, Case{"record locked", true, false},
        Case{"change group open", true, true}}) {
    SCOPED_TRACE(c.what);
    // Output still buffered would be copied into the child by fork and written a second time when
    // std::exit flushes it.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      open_bank_file();
      if (bank_file_failed()) _exit(101);
      if (c.lock_a_record) {
        bank_record().set_search_key(key("10000000", "EINS"));
        read_bank_record_locked();
        if (bank_file_failed()) _exit(102);
      }
      if (c.open_change_group) {
        begin_bank_file_change_group();
        // The second record is written inside a group that is never committed, so it must be
        // missing once the process has ended.
        if (add("00000002", "20000000", "ZWEI") != "00") _exit(103);
      }
      // std::exit, unlike _exit, runs the destructors of static objects, and that is the path
      // under test.
      std::exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    // A crash in a destructor would show as a signal and not as an exit code, so this is checked
    // before the code itself.
    EXPECT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);

    // The other user asks for a lock on the very record the child had locked; "00" shows that the
    // lock ended with the process. This object goes at the end of the round, before the next child
    // needs the record.
    auto other = other_user();
    std::string r(kBankRecordLength, ' ');
    r.replace(kSearchKeyOffset, kSearchKeyLength, key("10000000", "EINS"));
    EXPECT_EQ(other->read(KeyRef::kAlternate, r.data(), nullptr, true).str(),
              "00");
    // Record 2 belonged to the open change group, so "23" shows that the unfinished change was
    // dropped. In the first two cases it was not written at all.
    r.replace(kRecordNumberOffset, kRecordNumberLength, "00000002");
    EXPECT_EQ(other->read(KeyRef::kPrime, r.data()).str(), "23");
  }
}

}  // namespace
}  // namespace blz::directory
