// Indexed files in one process: opening, keyed reads and changes, starts and
// sequential reads, statuses, and record locks between two opens; each
// against every engine, and what only the SQLite files have (file modes,
// read-only media, foreign files) against SQLite.
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include "isam_test_util.h"
#include "platform/isam/find_each.h"

namespace blz::isam {
namespace {

using testing::EngineKind;
using testing::EngineTest;
using testing::in_child;
using testing::record;
using testing::ScratchDir;
using testing::small_description;
using testing::status;
using testing::variable_description;

class IndexedFileTest : public EngineTest {
 protected:
  ScratchDir dir;
  std::string path = dir.file("t.idd");
  IndexedFile file{path, small_description(), store()};

  // Creates the file with these records and opens it for input-output.
  void create(const std::vector<std::string>& records,
              Journal journal = Journal::kRollback) {
    if (file.is_open()) file.close();
    IndexedFile out(path, small_description(), store());
    out.set_journal(journal);
    file.set_journal(journal);
    ASSERT_EQ(out.open(OpenMode::kOutput).str(), "00");
    for (const auto& r : records)
      ASSERT_EQ(out.write(r.data(), r.size()).str(), "00") << r;
    ASSERT_EQ(out.close().str(), "00");
    ASSERT_EQ(file.open(OpenMode::kInputOutput).str(), "00");
  }
  std::string next() {
    std::string r(20, '?');
    return file.read_next(r.data()).str() == "00" ? r.substr(0, 4)
                                                  : status(file);
  }
  std::string previous() {
    std::string r(20, '?');
    return file.read_previous(r.data()).str() == "00" ? r.substr(0, 4)
                                                      : status(file);
  }
  std::string start(KeyRef k, StartOp op, const std::string& key,
                    std::size_t len = 0) {
    std::string r(20, ' ');
    r.replace(k == KeyRef::kPrime ? 0 : 4, key.size(), key);
    return file.start(k, op, r.data(), len).str();
  }
};

BLZ_FOR_EACH_ENGINE(IndexedFileTest);

// What only the SQLite files have.
class SqliteFileTest : public IndexedFileTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFileTest,
                         ::testing::Values(EngineKind::kSqlite),
                         testing::engine_case_name);

TEST_P(IndexedFileTest, OpenStatuses) {
  EXPECT_EQ(file.open(OpenMode::kInput).str(), "35");
  EXPECT_EQ(file.open(OpenMode::kInputOutput).str(), "35");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(file.close().str(), "42");
  EXPECT_EQ(file.open(OpenMode::kOutput).str(), "00");
  EXPECT_EQ(file.open(OpenMode::kOutput).str(), "41");
  std::string r = record("0001", "AAAAAA");
  std::string buf(20, ' ');
  EXPECT_EQ(file.read(KeyRef::kPrime, buf.data()).str(), "47");
  EXPECT_EQ(file.write(r.data(), 20).str(), "00");
  EXPECT_EQ(file.rewrite(r.data(), 20).str(), "49");
  EXPECT_EQ(file.close().str(), "00");

  EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
  EXPECT_EQ(file.write(r.data(), 20).str(), "48");
  EXPECT_EQ(file.remove(r.data()).str(), "49");
  EXPECT_EQ(file.read(KeyRef::kPrime, buf.data()).str(), "23");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(file.close().str(), "00");

  // kOutput empties an existing file.
  EXPECT_EQ(file.open(OpenMode::kOutput).str(), "00");
  EXPECT_EQ(file.close().str(), "00");
  EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "23");
}

TEST_P(SqliteFileTest, ForeignFilesAreNeverRecreated) {
  struct Case {
    const char* what;
    std::string content;  // empty: an SQLite database of another program
    const char* expected;
  };
  for (auto mode :
       {OpenMode::kInput, OpenMode::kInputOutput, OpenMode::kOutput}) {
    for (const Case& c : {Case{"text file", std::string(5000, 'x'), "9A"},
                          Case{"other database", "", "9A"}}) {
      std::filesystem::remove(path);
      if (c.content.empty()) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
      } else {
        std::ofstream(path) << c.content;
      }
      auto size = std::filesystem::file_size(path);
      EXPECT_EQ(file.open(mode).str(), c.expected) << c.what;
      EXPECT_FALSE(file.is_open());
      // SQLite's own words for it, for messages.
      if (!c.content.empty()) {
        EXPECT_NE(file.failure_text(), "") << c.what;
      }
      EXPECT_EQ(std::filesystem::file_size(path), size) << c.what;
    }
  }
}

// Our file with another description: "9A" except for output, which makes
// it anew with its own.
TEST_P(IndexedFileTest, AnotherDescriptionIsNotOurFile) {
  IndexedFile other(path, variable_description(), store());
  ASSERT_EQ(other.open(OpenMode::kOutput).str(), "00");
  std::string lib = "blz-frage   ";
  ASSERT_EQ(other.write(lib.data(), lib.size()).str(), "00");
  other.close();
  EXPECT_EQ(file.open(OpenMode::kInputOutput).str(), "9A");
  EXPECT_EQ(file.open(OpenMode::kInput).str(), "9A");
  EXPECT_EQ(file.open_or_create().str(), "9A");
  EXPECT_EQ(other.open(OpenMode::kInput).str(), "00");  // left as it was
  other.close();
  EXPECT_EQ(file.open(OpenMode::kOutput).str(), "00");
  std::string r = record("0001", "AAAAAA");
  EXPECT_EQ(file.write(r.data(), 20).str(), "00");
  file.close();
  EXPECT_EQ(other.open(OpenMode::kInput).str(), "9A");
  EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "00");
}

// Runs `check` as the user "nobody" in a child when the test runs as root
// (root ignores file permissions); returns what it reports ("" when fine).
template <typename F>
std::string as_ordinary_user(const std::string& dir, F check) {
  if (geteuid() != 0) return check();
  if (chown(dir.c_str(), 65534, 65534) != 0) return "chown failed";
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (chown(e.path().c_str(), 65534, 65534) != 0) return "chown failed";
  }
  return in_child([&]() -> std::string {
    try {
      return (setgid(65534) == 0 && setuid(65534) == 0) ? check()
                                                        : "setuid failed";
    } catch (const std::exception& e) {
      return e.what();
    }
  });
}

TEST_P(SqliteFileTest, ReadOnlyFileOpensOnlyForInput) {
  create({record("0001", "AAAAAA")});
  file.close();
  std::filesystem::remove(path + ".lck");
  std::string problem = as_ordinary_user(dir.path(), [&]() -> std::string {
    namespace fs = std::filesystem;
    IndexedFile f(path, small_description());
    fs::permissions(path, fs::perms::owner_read);
    for (auto mode : {OpenMode::kInputOutput, OpenMode::kOutput}) {
      if (f.open(mode).str() != "37") return "writable open: " + status(f);
    }
    // Even in a read-only folder without a lock file.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (f.open(OpenMode::kInput).str() != "00")
      return "input open: " + status(f);
    std::string r = record("0001", "");
    if (f.read(KeyRef::kPrime, r.data()).str() != "00" ||
        r != record("0001", "AAAAAA")) {
      return "read: " + status(f);
    }
    r = record("", "");
    if (f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, r.data()).str() !=
            "00" ||
        f.read_next(r.data()).str() != "00" ||
        f.read_next(r.data()).str() != "10") {
      return "sequential: " + status(f);
    }
    if (f.close().str() != "00") return "close";
    if (fs::exists(path + ".lck")) return "lock file created";
    fs::permissions(dir.path(), fs::perms::owner_all);
    return "";
  });
  EXPECT_EQ(problem, "");
}

// A file in WAL mode in a folder this user may not write (so its
// shared-memory file cannot be made there) opens for input all the same,
// once its last writer has closed it; it does not open for writing.
TEST_P(SqliteFileTest, WalFileInAReadOnlyFolderOpensForInput) {
  {
    IndexedFile out(path, small_description(), store());
    out.set_journal(Journal::kWal);
    ASSERT_EQ(out.open_or_create().str(), "00");
    std::string r = record("0001", "AAAAAA");
    ASSERT_EQ(out.write(r.data(), r.size()).str(), "00");
    ASSERT_EQ(out.close().str(), "00");
  }
  std::string problem = as_ordinary_user(dir.path(), [&]() -> std::string {
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    IndexedFile f(path, small_description());
    f.set_journal(Journal::kWal);
    if (f.open(OpenMode::kInputOutput).str() != "37")
      return "writable open: " + status(f);
    if (f.open(OpenMode::kInput).str() != "00")
      return "input open: " + status(f);
    std::string r = record("0001", "");
    if (f.read(KeyRef::kPrime, r.data()).str() != "00" ||
        r != record("0001", "AAAAAA"))
      return "read: " + status(f);
    if (f.close().str() != "00") return "close";
    fs::permissions(dir.path(), fs::perms::owner_all);
    return "";
  });
  EXPECT_EQ(problem, "");
}

// A copy taken while a program was closing the file: the database, a
// write-ahead log of no bytes, no shared-memory file, and the folder and
// the files read-only. Nothing is pending in an empty log: it opens for
// input and reads.
TEST_P(SqliteFileTest, ACopyWithAnEmptyLogAndNoSharedMemoryOpensForInput) {
  {
    IndexedFile out(path, small_description(), store());
    out.set_journal(Journal::kWal);
    ASSERT_EQ(out.open_or_create().str(), "00");
    std::string r = record("0001", "AAAAAA");
    ASSERT_EQ(out.write(r.data(), r.size()).str(), "00");
    ASSERT_EQ(out.close().str(), "00");
  }
  std::filesystem::remove(path + ".lck");
  std::ofstream(path + "-wal").close();
  ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
  std::string problem = as_ordinary_user(dir.path(), [&]() -> std::string {
    namespace fs = std::filesystem;
    for (const std::string& f : {path, path + "-wal"}) {
      fs::permissions(f, fs::perms::owner_read | fs::perms::group_read |
                             fs::perms::others_read);
    }
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    IndexedFile f(path, small_description());
    f.set_journal(Journal::kWal);
    if (f.open_or_create().str() != "37") return "open_or_create: " + status(f);
    if (f.open(OpenMode::kInput).str() != "00")
      return "input open: " + status(f) + " " + f.failure_text();
    std::string r = record("0001", "");
    if (f.read(KeyRef::kPrime, r.data()).str() != "00" ||
        r != record("0001", "AAAAAA"))
      return "read: " + status(f);
    if (f.close().str() != "00") return "close";
    fs::permissions(dir.path(), fs::perms::owner_all);
    return "";
  });
  EXPECT_EQ(problem, "");
}

// A file on a read-only medium opens for input, whichever journal wrote it
// (a file in WAL mode needs a shared-memory file that such a medium cannot
// hold). As root, in a mount namespace of its own: a small file system
// mounted there and then made read-only; skipped where that is not allowed.
TEST_P(SqliteFileTest, ReadOnlyMediumOpensForInput) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  for (Journal journal : {Journal::kRollback, Journal::kWal}) {
    SCOPED_TRACE(journal == Journal::kWal ? "wal" : "rollback");
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      auto report = [&](const std::string& what) {
        ssize_t n = ::write(p[1], what.data(), what.size());
        (void)n;
        _exit(0);
      };
      const std::string medium = dir.file("medium");
      std::filesystem::create_directory(medium);
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", medium.c_str(), "tmpfs", 0, "size=4m") != 0) {
        report("skip");
      }
      const std::string file_path = medium + "/blz.idd";
      {
        IndexedFile f(file_path, small_description());
        f.set_journal(journal);
        std::string r = record("0001", "AAAAAA");
        if (f.open_or_create().str() != "00" ||
            f.write(r.data(), 20).str() != "00" || f.close().str() != "00") {
          report("making the file failed");
        }
      }
      if (mount(nullptr, medium.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                nullptr) != 0) {
        report("skip");
      }
      IndexedFile f(file_path, small_description());
      if (f.open(OpenMode::kInputOutput).str() == "00") report("writable");
      if (f.open(OpenMode::kInput).str() != "00") report("input: " + status(f));
      std::string r = record("0001", "");
      if (f.read(KeyRef::kPrime, r.data()).str() != "00") {
        report("read: " + status(f));
      }
      r = record("", "");
      if (f.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.data())
                  .str() != "00" ||
          f.read_next(r.data()).str() != "00" ||
          f.read_next(r.data()).str() != "10") {
        report("sequential: " + status(f));
      }
      report("ok");
    }
    close(p[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
      result.append(buf, n);
    close(p[0]);
    waitpid(pid, nullptr, 0);
    if (result == "skip") GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(result, "ok");
  }
}

// A file opened without locks (a library its maker puts in place whole)
// takes no lock to read: a program that holds the file locked, even for
// writing, does not make its reads wait. What it reads is the file as it
// was opened. (A reader that locks would wait for the lock until it gave
// up, "30".)
TEST_P(SqliteFileTest, AFileOpenedWithoutLocksReadsWhileOthersLockIt) {
  create({record("0001", "AAAAAA", "eins")});
  file.close();
  IndexedFile library(path, small_description(), store());
  ASSERT_EQ(library.open(OpenMode::kInput, Sharing::kWithoutLocks).str(), "00");
  std::string r = record("0001", "");
  ASSERT_EQ(library.read(KeyRef::kPrime, r.data()).str(), "00");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  r = record("0001", "");
  EXPECT_EQ(library.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(r, record("0001", "AAAAAA", "eins"));
  r = record("", "");
  EXPECT_EQ(library.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual,
                          r.data()).str(), "00");
  EXPECT_EQ(library.read_next(r.data()).str(), "00");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(library.close().str(), "00");
}

// Opened without locks, the file is read alone: names planted beside it
// for its journal, log, shared memory or lock file are neither used nor
// looked at, and the file opens and reads as ever; an open with locks
// still refuses them.
TEST_P(SqliteFileTest, AFileOpenedWithoutLocksIgnoresNamesBesideIt) {
  create({record("0001", "AAAAAA", "eins")});
  file.close();
  const std::string elsewhere = path + ".elsewhere";
  for (const char* suffix : {"-journal", "-wal", "-shm", ".lck"}) {
    std::filesystem::remove(path + suffix);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (path + suffix).c_str()), 0);
  }
  IndexedFile library(path, small_description(), store());
  ASSERT_EQ(library.open(OpenMode::kInput, Sharing::kWithoutLocks).str(), "00");
  std::string r = record("0001", "");
  EXPECT_EQ(library.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(r, record("0001", "AAAAAA", "eins"));
  EXPECT_EQ(library.close().str(), "00");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  IndexedFile reader(path, small_description(), store());
  EXPECT_EQ(reader.open(OpenMode::kInput).str(), "9L");  // a link
}

TEST_P(IndexedFileTest, ExclusiveOpen) {
  create({});
  IndexedFile other(path, small_description(), store());
  EXPECT_EQ(other.open(OpenMode::kInputOutput, Sharing::kExclusive).str(),
            "9D");
  file.close();
  EXPECT_EQ(other.open(OpenMode::kInputOutput, Sharing::kExclusive).str(),
            "00");
  for (auto mode :
       {OpenMode::kInput, OpenMode::kInputOutput, OpenMode::kOutput}) {
    EXPECT_EQ(file.open(mode).str(), "9D");
  }
  other.close();
  EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
}

TEST_P(IndexedFileTest, WriteReadRewriteDelete) {
  create({record("0002", "BBBBBB", "two"), record("0001", "AAAAAA", "one")});
  struct Step {
    const char* op;
    std::string rec;
    const char* expected;
  };
  const Step steps[] = {
      {"write", record("0001", "CCCCCC"), "22"},  // prime key exists
      {"write", record("0003", "AAAAAA"), "22"},  // alternate key exists
      {"write", record("0003", "CCCCCC", "three"), "00"},
      {"rewrite", record("0004", "DDDDDD"), "23"},
      {"rewrite", record("0003", "BBBBBB"), "22"},  // alternate of 0002
      {"rewrite", record("0003", "ZZZZZZ", "new"), "00"},
      {"delete", record("0004", ""), "23"},
      {"delete", record("0002", ""), "00"},
      {"delete", record("0002", ""), "23"},
      {"write", record("0002", "BBBBBB", "again"), "00"},
  };
  for (const Step& s : steps) {
    std::string op = s.op;
    Status st = op == "write"     ? file.write(s.rec.data(), 20)
                : op == "rewrite" ? file.rewrite(s.rec.data(), 20)
                                  : file.remove(s.rec.data());
    EXPECT_EQ(st.str(), s.expected) << s.op << " " << s.rec;
    EXPECT_EQ(status(file), s.expected);
  }
  std::string r = record("", "ZZZZZZ");
  std::size_t len = 0;
  EXPECT_EQ(file.read(KeyRef::kAlternate, r.data(), &len).str(), "00");
  EXPECT_EQ(r, record("0003", "ZZZZZZ", "new"));
  EXPECT_EQ(len, 20u);
  r = record("0002", "");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(r, record("0002", "BBBBBB", "again"));
  // A failed read leaves the record area alone.
  r = record("0009", "qqqqqq");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "23");
  EXPECT_EQ(r, record("0009", "qqqqqq"));
  // Lengths outside the description.
  EXPECT_EQ(file.write(r.data(), 19).str(), "44");
  std::string longer = r + "x";
  EXPECT_EQ(file.rewrite(longer.data(), 21).str(), "44");
}

TEST_P(IndexedFileTest, VariableLengthRecords) {
  FileDescription d = variable_description();
  IndexedFile lib(dir.file("ueber.frm"), d, store());
  ASSERT_EQ(lib.open(OpenMode::kOutput).str(), "00");
  std::string small = "blz-frage   ";
  std::string big = "blz-wahl1   " + std::string(4996, 'x');
  EXPECT_EQ(lib.write(small.data(), small.size()).str(), "00");
  EXPECT_EQ(lib.write(big.data(), big.size()).str(), "00");
  EXPECT_EQ(lib.write(big.data(), 11).str(), "44");
  std::string toolong = big + "y";
  EXPECT_EQ(lib.write(toolong.data(), toolong.size()).str(), "44");
  ASSERT_EQ(lib.close().str(), "00");
  ASSERT_EQ(lib.open(OpenMode::kInput).str(), "00");
  std::string area(5008, ' ');
  area.replace(0, 12, "blz-frage   ");
  std::size_t len = 0;
  EXPECT_EQ(lib.read(KeyRef::kPrime, area.data(), &len).str(), "00");
  EXPECT_EQ(len, 12u);
  area.replace(0, 12, "blz-wahl1   ");
  EXPECT_EQ(lib.read(KeyRef::kPrime, area.data(), &len).str(), "00");
  EXPECT_EQ(len, 5008u);
  EXPECT_EQ(area, big);
  area.replace(0, 12, "BLZ-FRAGE   ");  // case counts
  EXPECT_EQ(lib.read(KeyRef::kPrime, area.data(), &len).str(), "23");
}

TEST_P(IndexedFileTest, StartTable) {
  create({record("0010", "A10"), record("0020", "A20"), record("0030", "A30"),
          record("0031", "A31")});
  struct Case {
    StartOp op;
    std::string key;
    std::size_t len;
    const char* status;
    const char* first_next;  // what read next returns after the start
  };
  const Case cases[] = {
      {StartOp::kEqual, "0020", 0, "00", "0020"},
      {StartOp::kEqual, "0021", 0, "23", "46"},
      {StartOp::kEqual, "003", 3, "00", "0030"},
      {StartOp::kGreaterOrEqual, "0015", 0, "00", "0020"},
      {StartOp::kGreaterOrEqual, "0020", 0, "00", "0020"},
      {StartOp::kGreaterOrEqual, "0032", 0, "23", "46"},
      {StartOp::kGreater, "0020", 0, "00", "0030"},
      {StartOp::kGreater, "003", 3, "23", "46"},  // 0030, 0031 share the prefix
      {StartOp::kGreater, "002", 3, "00", "0030"},
      {StartOp::kLess, "0020", 0, "00", "0010"},
      {StartOp::kLess, "0010", 0, "23", "46"},
      {StartOp::kLess, "003", 3, "00", "0020"},
      {StartOp::kLessOrEqual, "0020", 0, "00", "0020"},
      {StartOp::kLessOrEqual, "003", 3, "00", "0031"},
      {StartOp::kLessOrEqual, "0009", 0, "23", "46"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start(KeyRef::kPrime, c.op, c.key, c.len), c.status)
        << static_cast<int>(c.op) << " " << c.key;
    EXPECT_EQ(next(), c.first_next) << static_cast<int>(c.op) << " " << c.key;
  }
  // Starts on the alternate key read in its order.
  EXPECT_EQ(start(KeyRef::kAlternate, StartOp::kGreater, "A2", 2), "00");
  EXPECT_EQ(next(), "0030");
  EXPECT_EQ(start(KeyRef::kAlternate, StartOp::kLess, "A3", 2), "00");
  EXPECT_EQ(previous(), "0020");
  EXPECT_EQ(previous(), "0010");
  EXPECT_EQ(previous(), "10");
}

TEST_P(IndexedFileTest, SequentialReadsAndDirectionChanges) {
  create({record("0010", "A10"), record("0020", "A20"), record("0030", "A30")});
  std::string r(20, ' ');
  EXPECT_EQ(file.read_next(r.data()).str(), "46");  // no position yet
  EXPECT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, ""), "00");
  EXPECT_EQ(next(), "0010");
  EXPECT_EQ(next(), "0020");
  EXPECT_EQ(previous(), "0010");
  EXPECT_EQ(previous(), "10");
  EXPECT_EQ(next(), "0020");
  EXPECT_EQ(next(), "0030");
  EXPECT_EQ(next(), "10");
  EXPECT_EQ(next(), "10");
  EXPECT_EQ(previous(), "0020");
  // The record found by a start comes first in either direction.
  EXPECT_EQ(start(KeyRef::kPrime, StartOp::kLess, "\xff\xff\xff\xff"), "00");
  EXPECT_EQ(previous(), "0030");
  EXPECT_EQ(start(KeyRef::kPrime, StartOp::kLess, "\xff\xff\xff\xff"), "00");
  EXPECT_EQ(next(), "0030");
  EXPECT_EQ(next(), "10");
  // A failed start takes the position away.
  EXPECT_EQ(start(KeyRef::kPrime, StartOp::kGreater, "0030"), "23");
  EXPECT_EQ(previous(), "46");
  EXPECT_EQ(next(), "46");
  // A keyed read sets the position after the record read.
  r = record("0020", "");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(next(), "0030");
  r = record("", "A20");
  EXPECT_EQ(file.read(KeyRef::kAlternate, r.data()).str(), "00");
  EXPECT_EQ(previous(), "0010");
  r = record("0099", "");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "23");
  EXPECT_EQ(next(), "46");
}

TEST_P(IndexedFileTest, KeysOfBytesZeroAnd255) {
  const std::string lowest(4, '\0'), highest(4, '\xff');
  create({record(lowest, std::string(6, '\0')), record("0001", "mid"),
          record(highest, std::string(6, '\xff'))});
  struct Case {
    KeyRef key;
    StartOp op;
    std::string at;
    const char* status;
    bool backwards;
    std::string first;
  };
  const Case cases[] = {
      {KeyRef::kPrime, StartOp::kGreaterOrEqual, lowest, "00", false, lowest},
      {KeyRef::kPrime, StartOp::kGreater, lowest, "00", false, "0001"},
      {KeyRef::kPrime, StartOp::kLess, lowest, "23", true, "46"},
      {KeyRef::kPrime, StartOp::kLessOrEqual, highest, "00", true, highest},
      {KeyRef::kPrime, StartOp::kLess, highest, "00", true, "0001"},
      {KeyRef::kPrime, StartOp::kGreater, highest, "23", false, "46"},
      {KeyRef::kAlternate, StartOp::kGreaterOrEqual, std::string(6, '\0'), "00",
       false, lowest},
      {KeyRef::kAlternate, StartOp::kLessOrEqual, std::string(6, '\xff'), "00",
       true, highest},
      {KeyRef::kAlternate, StartOp::kLess, std::string(6, '\xff'), "00", true,
       "0001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start(c.key, c.op, c.at), c.status) << static_cast<int>(c.op);
    EXPECT_EQ(c.backwards ? previous() : next(), c.first)
        << static_cast<int>(c.op);
  }
  std::string r = record(highest, "");
  EXPECT_EQ(file.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(r.substr(4, 6), std::string(6, '\xff'));
}

TEST_P(IndexedFileTest, LongScansSeeChangesOfOthers) {
  std::vector<std::string> recs;
  for (int i = 0; i < 3000; i += 2) {
    char k[12];
    snprintf(k, sizeof k, "%04d", i);
    recs.push_back(record(k, k));
  }
  create(recs);
  IndexedFile other(path, small_description(), store());
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  ASSERT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, ""), "00");
  int seen = 0;
  std::string last;
  for (;;) {
    std::string k = next();
    if (k == "10") break;
    ASSERT_GT(k, last);
    last = k;
    ++seen;
    int n = std::stoi(k);
    if (n % 100 == 0 && n + 1 < 3000) {
      // Another open adds the odd record right behind and deletes one ahead.
      char add[12], del[12];
      snprintf(add, sizeof add, "%04d", n + 1);
      snprintf(del, sizeof del, "%04d", n + 4);
      std::string a = record(add, add), d = record(del, "");
      ASSERT_EQ(other.write(a.data(), 20).str(), "00");
      ASSERT_EQ(other.remove(d.data()).str(), "00");
    }
  }
  // 1500 even records, 30 odd ones added, 30 even ones deleted ahead.
  EXPECT_EQ(seen, 1500);
}

TEST_P(IndexedFileTest, RecordLocksBetweenTwoOpens) {
  create({record("0001", "AAAAAA"), record("0002", "BBBBBB")});
  IndexedFile other(path, small_description(), store());
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  std::string a = record("0001", ""), b = record("", "AAAAAA");
  EXPECT_EQ(file.read(KeyRef::kPrime, a.data(), nullptr, true).str(), "00");
  // Another open: locked read, rewrite, delete are refused; plain reads work.
  EXPECT_EQ(other.read(KeyRef::kAlternate, b.data(), nullptr, true).str(),
            "9D");
  EXPECT_EQ(other.status().bytes[1], 68);
  EXPECT_EQ(other.read(KeyRef::kPrime, a.data(), nullptr, true).str(), "9D");
  EXPECT_EQ(other.rewrite(a.data(), 20).str(), "9D");
  EXPECT_EQ(other.remove(a.data()).str(), "9D");
  EXPECT_EQ(other.read(KeyRef::kAlternate, b.data()).str(), "00");
  // The holder may change it, and holds it until commit.
  EXPECT_EQ(file.rewrite(a.data(), 20).str(), "00");
  EXPECT_EQ(other.rewrite(a.data(), 20).str(), "9D");
  EXPECT_EQ(file.commit().str(), "00");
  EXPECT_EQ(other.read(KeyRef::kPrime, a.data(), nullptr, true).str(), "00");
  EXPECT_EQ(file.rewrite(a.data(), 20).str(), "9D");
  // Close releases too; a locked read of a missing record keeps no lock.
  EXPECT_EQ(other.close().str(), "00");
  EXPECT_EQ(file.remove(a.data()).str(), "00");
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  EXPECT_EQ(other.read(KeyRef::kPrime, a.data(), nullptr, true).str(), "23");
  EXPECT_EQ(file.write(a.data(), 20).str(), "00");
  EXPECT_EQ(file.read(KeyRef::kPrime, a.data(), nullptr, true).str(), "00");
}

// change_each answers each change as the single operation would, in turn:
// outside a change group and inside one, with another open's lock in the
// way.
TEST_P(IndexedFileTest, ChangeEachAnswersEachChangeInTurn) {
  create({record("0001", "AAAAAA", "one"), record("0002", "BBBBBB", "two")});
  IndexedFile other(path, small_description(), store());
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  std::string held = record("0002", "");
  ASSERT_EQ(other.read(KeyRef::kPrime, held.data(), nullptr, true).str(), "00");
  using Kind = IndexedFile::ChangeKind;
  for (bool in_group : {false, true}) {
    SCOPED_TRACE(in_group ? "in a group" : "alone");
    const std::string p = in_group ? "g" : "a";  // keys of their own
    const std::string r1 = record(p + "01", p + "AAAAA", "new"),
                      r1b = record(p + "01", p + "CCCCC", "changed"),
                      dup_alt = record(p + "02", p + "CCCCC"),
                      missing = record(p + "09", p + "ZZZZZ"),
                      locked = record("0002", "BBBBBB", "mine"),
                      shorter = record(p + "03", p + "DDDDD"),
                      taken_alt = record(p + "05", "AAAAAA"),
                      same_prime = record(p + "05", p + "EEEEE");
    struct Step {
      Kind kind;
      const std::string* rec;
      std::size_t length;
      const char* status;
    };
    const Step steps[] = {
        {Kind::kWrite, &r1, 20, "00"},
        {Kind::kWrite, &r1, 20, "22"},       // the same again
        {Kind::kRewrite, &r1b, 20, "00"},    // sees the write before it
        {Kind::kWrite, &dup_alt, 20, "22"},  // alternate key just taken
        {Kind::kRewrite, &missing, 20, "23"},
        {Kind::kRemove, &missing, 0, "23"},
        {Kind::kRewrite, &locked, 20, "9D"},  // the other open's lock
        {Kind::kRemove, &locked, 0, "9D"},
        {Kind::kWrite, &shorter, 19, "44"},
        {Kind::kRemove, &r1b, 0, "00"},
        {Kind::kWrite, &r1b, 20, "00"},  // the freed keys taken again
        // Writes one after another (on a server one statement in a group):
        // the first refused for its alternate key, the next with the same
        // prime key taken.
        {Kind::kWrite, &taken_alt, 20, "22"},
        {Kind::kWrite, &same_prime, 20, "00"},
        {Kind::kWrite, &same_prime, 20, "22"},
    };
    std::vector<IndexedFile::Change> changes;
    std::vector<std::string> expected;
    for (const Step& st : steps) {
      changes.push_back({st.kind, st.rec->data(), st.length});
      expected.push_back(st.status);
    }
    if (in_group) {
      ASSERT_EQ(file.begin_change_group().str(), "00");
    }
    std::vector<Status> statuses;
    EXPECT_EQ(file.change_each(changes, &statuses).str(), "22");
    std::vector<std::string> got;
    for (const Status& s : statuses) got.push_back(s.str());
    EXPECT_EQ(got, expected);
    if (in_group) {
      ASSERT_EQ(file.end_change_group().str(), "00");
    }
    std::string r = record(p + "01", "");
    EXPECT_EQ(other.read(KeyRef::kPrime, r.data()).str(), "00");
    EXPECT_EQ(r, r1b);
    r = record("0002", "");
    EXPECT_EQ(other.read(KeyRef::kPrime, r.data()).str(), "00");
    EXPECT_EQ(r, record("0002", "BBBBBB", "two"));
  }
  // Nothing at all, and a file open for input.
  std::vector<Status> statuses;
  EXPECT_EQ(file.change_each({}, &statuses).str(), "00");
  EXPECT_TRUE(statuses.empty());
  file.close();
  ASSERT_EQ(file.open(OpenMode::kInput).str(), "00");
  const std::string r = record("0005", "EEEEEE");
  EXPECT_EQ(file.change_each({{IndexedFile::ChangeKind::kWrite, r.data(), 20}},
                             &statuses)
                .str(),
            "48");
}

// A long run of writes in a change group, into the file and into a part of
// it (on SQLite made as statements of many rows): each still answers as
// alone, a key taken before the run or earlier in it refusing just that
// record, wherever in the run it stands; the group then holds the others.
TEST_P(IndexedFileTest, ALongRunOfWritesAnswersEachAsAlone) {
  create({record("0001", "AAAAAA", "one")});
  IndexedFile part(file, "extra", small_description());
  ASSERT_EQ(part.open_or_create().str(), "00");
  std::string first = record("0001", "AAAAAA", "one");
  ASSERT_EQ(part.write(first.data(), first.size()).str(), "00");
  for (IndexedFile* f : {&file, &part}) {
    SCOPED_TRACE(f == &file ? "the file" : "the part");
    std::vector<std::string> records;
    std::vector<std::string> expected;
    for (int n = 0; n < 200; ++n) {
      std::string prime = std::to_string(1000 + n);
      std::string alternate = "K" + std::to_string(10000 + n);
      const char* wanted = "22";
      if (n == 0 || n == 130) {
        prime = "0001";  // the prime key of the record there before
      } else if (n == 64 || n == 127) {
        alternate = "AAAAAA";  // its alternate key
      } else if (n == 65 || n == 199) {
        alternate = "K10010";  // the alternate key of one written above
      } else if (n == 66) {
        prime = "1003";  // the prime key of one written above
      } else {
        wanted = "00";
      }
      records.push_back(record(prime, alternate, "run"));
      expected.push_back(wanted);
    }
    std::vector<IndexedFile::Change> changes;
    for (const std::string& r : records) {
      changes.push_back({IndexedFile::ChangeKind::kWrite, r.data(), r.size()});
    }
    ASSERT_EQ(file.begin_change_group().str(), "00");
    std::vector<Status> statuses;
    EXPECT_EQ(f->change_each(changes, &statuses).str(), "22");
    std::vector<std::string> got;
    for (const Status& s : statuses) got.push_back(s.str());
    EXPECT_EQ(got, expected);
    ASSERT_EQ(file.end_change_group().str(), "00");
    std::vector<std::string> held;
    std::string r = record("", "");
    ASSERT_EQ(f->start(KeyRef::kPrime, StartOp::kGreaterOrEqual, r.data()).str(),
              "00");
    while (f->read_next(r.data()).str() == "00") held.push_back(r);
    std::vector<std::string> wanted = {first};
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (expected[i] == "00") wanted.push_back(records[i]);
    }
    EXPECT_EQ(held, wanted);
  }
}

// open_or_create: a missing file gets its description, a file with records
// keeps them, a foreign file is left alone.
TEST_P(IndexedFileTest, OpenOrCreateNeverEmptiesAFile) {
  EXPECT_EQ(file.open_or_create().str(), "00");
  std::string a = record("0001", "AAAAAA");
  EXPECT_EQ(file.write(a.data(), 20).str(), "00");
  EXPECT_EQ(file.close().str(), "00");
  EXPECT_EQ(file.open_or_create().str(), "00");
  EXPECT_EQ(file.read(KeyRef::kPrime, a.data()).str(), "00");
  EXPECT_EQ(file.open_or_create().str(), "41");
  file.close();
}

// A new file appears whole, with its tables: one of no bytes, or of one, is
// none this service left, and every open refuses it as damaged ("9B"),
// leaving it as it is.
TEST_P(SqliteFileTest, AFileOfNoBytesOrOneIsDamagedForEveryOpen) {
  for (std::size_t bytes : {0, 1}) {
    SCOPED_TRACE(bytes);
    std::filesystem::remove(path);
    std::ofstream(path) << std::string(bytes, 'x');
    EXPECT_EQ(file.open_or_create().str(), "9B");
    EXPECT_NE(file.failure_cause(), "");
    EXPECT_EQ(file.open(OpenMode::kInputOutput).str(), "9B");
    EXPECT_EQ(file.open(OpenMode::kInput).str(), "9B");
    EXPECT_EQ(std::filesystem::file_size(path), bytes);
  }
  // kOutput makes a file anew, as it always does.
  EXPECT_EQ(file.open(OpenMode::kOutput).str(), "00");
  file.close();
  EXPECT_EQ(file.open(OpenMode::kInput).str(), "00");
  file.close();

  std::filesystem::remove(path);
  std::ofstream(path) << std::string(5000, 'x');
  EXPECT_EQ(file.open_or_create().str(), "9A");
  EXPECT_EQ(std::filesystem::file_size(path), 5000u);

  // A missing one is made whole, under no other name that stays.
  std::filesystem::remove(path);
  EXPECT_EQ(file.open_or_create().str(), "00");
  file.close();
  for (const auto& f :
       std::filesystem::directory_iterator(std::filesystem::path(path)
                                               .parent_path())) {
    const std::string name = f.path().filename().string();
    EXPECT_EQ(name.find(".neu"), std::string::npos) << name;
  }
}

// A change group is one transaction: this open sees its changes at once,
// another only after end_change_group; record locks and statuses hold per
// operation.
TEST_P(IndexedFileTest, ChangeGroupIsCommittedAtItsEnd) {
  create({record("0001", "AAAAAA", "one"), record("0002", "BBBBBB", "two")});
  IndexedFile other(path, small_description(), store());
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  auto other_has = [&](const char* prime) {
    std::string r = record(prime, "");
    return other.read(KeyRef::kPrime, r.data()).str() == "00" ? r.substr(10, 3)
                                                              : status(other);
  };
  std::string lock_one = record("0001", "");
  ASSERT_EQ(file.read(KeyRef::kPrime, lock_one.data(), nullptr, true).str(),
            "00");

  ASSERT_EQ(file.begin_change_group().str(), "00");
  EXPECT_TRUE(file.in_change_group());
  EXPECT_EQ(file.begin_change_group().str(), "41");
  std::string three = record("0003", "CCCCCC", "thr");
  std::string two = record("0002", "BBBBBB", "TWO");
  EXPECT_EQ(file.write(three.data(), 20).str(), "00");
  EXPECT_EQ(file.write(three.data(), 20).str(), "22");  // the group goes on
  EXPECT_EQ(file.rewrite(two.data(), 20).str(), "00");
  EXPECT_EQ(file.remove(lock_one.data()).str(), "00");
  // This open reads its own changes, in key order too.
  EXPECT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, ""), "00");
  EXPECT_EQ(next(), "0002");
  EXPECT_EQ(next(), "0003");
  EXPECT_EQ(next(), "10");
  // The other does not, and cannot lock the rewritten record even after a
  // commit of this open's locks: that lock is the group's until its end.
  EXPECT_EQ(file.commit().str(), "00");
  EXPECT_EQ(other_has("0001"), "one");
  EXPECT_EQ(other_has("0002"), "two");
  EXPECT_EQ(other_has("0003"), "23");
  std::string r = record("0002", "");
  EXPECT_EQ(other.read(KeyRef::kPrime, r.data(), nullptr, true).str(), "9D");

  EXPECT_EQ(file.end_change_group().str(), "00");
  EXPECT_FALSE(file.in_change_group());
  EXPECT_EQ(file.end_change_group().str(), "42");
  EXPECT_EQ(other_has("0001"), "23");
  EXPECT_EQ(other_has("0002"), "TWO");
  EXPECT_EQ(other_has("0003"), "thr");
  EXPECT_EQ(other.read(KeyRef::kPrime, r.data(), nullptr, true).str(), "00");

  // Closing with a change group open rolls it back.
  ASSERT_EQ(file.begin_change_group().str(), "00");
  std::string four = record("0004", "DDDDDD");
  EXPECT_EQ(file.write(four.data(), 20).str(), "00");
  EXPECT_EQ(file.close().str(), "00");
  EXPECT_EQ(other_has("0004"), "23");

  // Statuses without a writable open.
  EXPECT_EQ(file.begin_change_group().str(), "42");
  ASSERT_EQ(file.open(OpenMode::kInput).str(), "00");
  EXPECT_EQ(file.begin_change_group().str(), "48");
}

// Records read ahead are not trusted for long on the shared change counter
// alone: a writer that dies between its commit and raising the counter
// (here: a change made straight through SQLite) shows within milliseconds.
TEST_P(SqliteFileTest, ReadAheadSeesAChangeTheCounterMissed) {
  std::vector<std::string> recs;
  for (int i = 0; i < 40; ++i) {
    char k[12];
    snprintf(k, sizeof k, "%04d", i);
    recs.push_back(record(k, k));
  }
  for (Journal journal : {Journal::kRollback, Journal::kWal}) {
    SCOPED_TRACE(journal == Journal::kWal ? "wal" : "rollback");
    create(recs, journal);
    ASSERT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, ""), "00");
    EXPECT_EQ(next(), "0000");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "DELETE FROM records WHERE pk BETWEEN CAST('0001' AS "
                     "BLOB) AND CAST('0005' AS BLOB)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(next(), "0006");
  }
}

// A start after another start and reads answers as a fresh open answers,
// whether its answer lies among the records read ahead (in either
// direction), at their edge or beyond them: every pair of starts over keys
// on, between and around the records, after reads both ways.
TEST_P(IndexedFileTest, StartsAfterStartsAnswerAsAFreshOpen) {
  std::vector<std::string> recs;
  for (int i = 0; i < 100; i += 2) {
    char k[12];
    snprintf(k, sizeof k, "%04d", i);
    recs.push_back(record(k, k));
  }
  create(recs);
  IndexedFile fresh(path, small_description(), store());
  const StartOp ops[] = {StartOp::kEqual, StartOp::kGreaterOrEqual,
                         StartOp::kGreater, StartOp::kLess,
                         StartOp::kLessOrEqual};
  const std::string keys[] = {std::string(4, '\0'),
                              "0000",
                              "0001",
                              "0018",
                              "0020",
                              "0021",
                              "0037",
                              "0098",
                              "0099",
                              std::string(4, '\xff')};
  // What the file answers: the start's status and the next six reads.
  auto answer = [](IndexedFile& f, StartOp op, const std::string& key,
                   bool forward) {
    std::string r = record(key, "");
    std::string out = f.start(KeyRef::kPrime, op, r.data()).str();
    for (int i = 0; i < 6; ++i) {
      std::string b(20, '?');
      const Status s =
          forward ? f.read_next(b.data()) : f.read_previous(b.data());
      out += " " + (s.str() == "00" ? b.substr(0, 4) : s.str());
    }
    return out;
  };
  // The answers of fresh opens, each asking the engine.
  std::map<std::tuple<StartOp, std::string, bool>, std::string> wanted;
  for (StartOp then : ops)
    for (const std::string& key : keys)
      for (bool forward : {true, false}) {
        ASSERT_EQ(fresh.open(OpenMode::kInput).str(), "00");
        wanted[{then, key, forward}] = answer(fresh, then, key, forward);
        fresh.close();
      }
  int cases = 0;
  for (StartOp first : ops)
    for (const std::string& at : keys)
      for (int reads : {0, 3, 10, -3, -10})
        for (StartOp then : ops)
          for (const std::string& key : keys) {
            std::string r = record(at, "");
            file.start(KeyRef::kPrime, first, r.data());
            for (int i = 0; i < std::abs(reads); ++i)
              reads > 0 ? file.read_next(r.data())
                        : file.read_previous(r.data());
            const bool forward = (cases++ % 2) == 0;
            ASSERT_EQ(answer(file, then, key, forward),
                      (wanted[{then, key, forward}]))
                << "after " << static_cast<int>(first) << " " << at << ", "
                << reads << " reads: " << static_cast<int>(then) << " " << key;
          }
}

// A start answered from records read ahead sees, within milliseconds, a
// change that the shared change counter missed (a writer dying between its
// commit and raising the counter; here a change made straight through
// SQLite).
TEST_P(SqliteFileTest, StartFromReadAheadSeesAChangeTheCounterMissed) {
  std::vector<std::string> recs;
  for (int i = 0; i < 40; ++i) {
    char k[12];
    snprintf(k, sizeof k, "%04d", i);
    recs.push_back(record(k, k));
  }
  for (Journal journal : {Journal::kRollback, Journal::kWal}) {
    SCOPED_TRACE(journal == Journal::kWal ? "wal" : "rollback");
    create(recs, journal);
    ASSERT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, ""), "00");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "DELETE FROM records WHERE pk = CAST('0003' AS BLOB)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    // Within the records read ahead: answered from them until they are
    // checked again, which the next seconds surely bring.
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string found;
    do {
      ASSERT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, "0003"), "00");
      found = next();
    } while (found == "0003" && std::chrono::steady_clock::now() < limit);
    EXPECT_EQ(found, "0004");
  }
}

// In a file with a write-ahead log, starts and reads that follow one
// another closely share one read transaction; every operation that must see
// the file as it is now, and commit, end it, so that none is left open while
// the program waits (it would keep the log from being emptied). Seen from
// another connection: a checkpoint that truncates the log completes only
// when no reader holds an older view.
TEST_P(SqliteFileTest, SharedReadsEndWithCommitAndEveryChange) {
  std::vector<std::string> recs;
  for (int i = 0; i < 40; ++i) {
    char k[12];
    snprintf(k, sizeof k, "%04d", i);
    recs.push_back(record(k, k));
  }
  create(recs, Journal::kWal);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // True when a truncating checkpoint, after a change by `db` that every
  // older view lacks, completes.
  int changes = 0;
  auto log_emptied = [&] {
    const std::string sql =
        "UPDATE records SET data = CAST(substr(data, 1, 19) || '" +
        std::to_string(changes++ % 10) +
        "' AS BLOB) WHERE pk = CAST('0030' AS BLOB)";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    int busy = -1;
    EXPECT_EQ(sqlite3_exec(
                  db, "PRAGMA wal_checkpoint(TRUNCATE)",
                  [](void* out, int, char** values, char**) {
                    *static_cast<int*>(out) = std::atoi(values[0]);
                    return 0;
                  },
                  &busy, nullptr),
              SQLITE_OK);
    return busy == 0;
  };
  std::string r = record("0007", "", "seven");
  RecordFilter none;
  none.accept = [](std::string_view) { return false; };
  struct Case {
    const char* what;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"commit", [&] { file.commit(); }},
      {"keyed read", [&] { file.read(KeyRef::kPrime, r.data()); }},
      {"locked read",
       [&] { file.read(KeyRef::kPrime, r.data(), nullptr, true); }},
      {"rewrite", [&] { file.rewrite(r.data(), 20); }},
      {"find_next", [&] { file.find_next(none, r.data()); }},
      {"change group",
       [&] {
         file.begin_change_group();
         file.end_change_group();
       }},
      {"close",
       [&] {
         file.close();
         file.open(OpenMode::kInputOutput);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(log_emptied());
    ASSERT_EQ(start(KeyRef::kPrime, StartOp::kGreaterOrEqual, "0003"), "00");
    EXPECT_EQ(next(), "0003");
    EXPECT_EQ(previous(), "0002");  // the other way: read again, same view
    EXPECT_FALSE(log_emptied());    // the view is still held
    c.end();
    EXPECT_TRUE(log_emptied());
    file.commit();
  }
  sqlite3_close(db);
}

// find_next reads on from the position like read_next, shows records to the
// filter until it accepts one, and stops at the end or past last_key.
TEST_P(IndexedFileTest, FindNextSearchesOnFromThePosition) {
  create({record("0001", "AA"), record("0002", "AB"), record("0003", "BA"),
          record("0004", "BB"), record("0005", "CA")});
  std::vector<std::string> shown;
  RecordFilter f;
  f.accept = [&](std::string_view r) {
    shown.emplace_back(r.substr(4, 2));
    return r[5] == 'A';
  };
  std::string r(20, '?');
  EXPECT_EQ(file.find_next(f, r.data()).str(), "46");  // no position yet

  ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, "AB"), "00");
  EXPECT_EQ(file.find_next(f, r.data()).str(), "00");
  EXPECT_EQ(r.substr(0, 4), "0003");
  // Search on: after the record found, not from it.
  EXPECT_EQ(file.find_next(f, r.data()).str(), "00");
  EXPECT_EQ(r.substr(0, 4), "0005");
  EXPECT_EQ(shown, (std::vector<std::string>{"AB", "BA", "BB", "CA"}));
  // The end of the file: "10", and the position is gone.
  EXPECT_EQ(file.find_next(f, r.data()).str(), "10");
  EXPECT_EQ(next(), "46");

  // last_key ends the search before the first key above it.
  shown.clear();
  f.last_key = "B";  // compares as "B" followed by bytes 255
  ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, "BA"), "00");
  f.accept = [&](std::string_view x) {
    shown.emplace_back(x.substr(4, 2));
    return false;
  };
  EXPECT_EQ(file.find_next(f, r.data()).str(), "10");
  EXPECT_EQ(shown, (std::vector<std::string>{"BA", "BB"}));
}

// find_each hands on what a loop of find_next finds, in the same order,
// whatever its batch: on records (with a cheap condition and a last key)
// and on keys; without a position, find_next's status and nothing.
TEST_P(IndexedFileTest, FindEachGivesWhatFindNextGives) {
  std::vector<std::string> records;
  for (int i = 0; i < 23; ++i) {
    char prime[5], alternate[7];
    std::snprintf(prime, sizeof prime, "%04d", i + 1);
    std::snprintf(alternate, sizeof alternate, "K%05d", (i * 7) % 23);
    records.push_back(record(prime, alternate, i % 3 == 0 ? "wanted" : "x"));
  }
  create(records);
  RecordFilter on_records;
  on_records.accept = [](std::string_view r) { return r.substr(10, 6) == "wanted"; };
  on_records.any_of = {{Contained{10, 10, "want"}}};
  RecordFilter with_last = on_records;
  with_last.last_key = "K0001";
  RecordFilter on_keys;
  on_keys.accept_key = [](std::string_view k) { return k.back() % 2 == 0; };
  struct Case {
    const char* what;
    const RecordFilter* filter;
  } cases[] = {{"records", &on_records},
               {"records up to a last key", &with_last},
               {"keys", &on_keys}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> by_next;
    ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreater, "K00003"), "00");
    std::string r(20, '?');
    while (file.find_next(*c.filter, r.data()).str() == "00")
      by_next.push_back(r);
    ASSERT_GT(by_next.size(), 2u);
    for (std::size_t batch : {1, 2, 3, 256}) {
      SCOPED_TRACE(batch);
      std::vector<std::string> by_each;
      ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreater, "K00003"), "00");
      const Status s = find_each(
          file, *c.filter, 20,
          [&](std::string_view x) { by_each.emplace_back(x); }, batch);
      EXPECT_EQ(s.str(), "10");
      EXPECT_EQ(by_each, by_next);
    }
  }
  // Without a position: nothing, and find_next's status.
  file.close();
  ASSERT_EQ(file.open(OpenMode::kInput).str(), "00");
  int handed_on = 0;
  EXPECT_EQ(find_each(file, on_records, 20, [&](std::string_view) {
              ++handed_on;
            }).str(),
            "46");
  EXPECT_EQ(handed_on, 0);
}

// The engine's condition passes over what it rules out; what it lets
// through is still decided by accept, and a search in a change group sees
// the group's own changes.
TEST_P(IndexedFileTest, FindNextWithAConditionAndInAGroup) {
  create({record("0001", "AA", "k\x94ln"), record("0002", "AB", "bonn"),
          record("0003", "BA", "K\x94LNER"), record("0004", "BB", "koeln")});
  TextFold fold;
  fold.upper_ascii = true;
  fold.spelled_out = {{'\x94', "OE"}};
  std::vector<std::string> shown;
  RecordFilter f;
  f.accept = [&](std::string_view r) {
    shown.emplace_back(r.substr(0, 4));
    return r.substr(10, 6) == "K\x94LNER" || r[0] == 'X';
  };
  f.any_of = {{Contained{10, 10, "KOELN", &fold}}};
  std::string r(20, '?');
  ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, "A"), "00");
  EXPECT_EQ(file.find_next(f, r.data()).str(), "00");
  EXPECT_EQ(r.substr(0, 4), "0003");
  // "bonn" may be passed over; "k\x94ln" must have been shown.
  EXPECT_EQ(shown.front(), "0001");
  EXPECT_EQ(shown.back(), "0003");
  // After the record found, as read next would go on.
  EXPECT_EQ(next(), "0004");

  ASSERT_EQ(file.begin_change_group().str(), "00");
  std::string added = record("X005", "BC", "koelsch");
  ASSERT_EQ(file.write(added.data(), 20).str(), "00");
  f.any_of = {{Contained{0, 1, "X"}}};
  ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreater, "BB"), "00");
  EXPECT_EQ(file.find_next(f, r.data()).str(), "00");
  EXPECT_EQ(r.substr(0, 4), "X005");
  ASSERT_EQ(file.end_change_group().str(), "00");
}

// A search that goes on after each record it found (as `blzwahl find`
// lists every match) sees the file as it is now at each step: changes
// through another open of this process at once, those of another process
// within milliseconds.
TEST_P(IndexedFileTest, FindNextGoingOnSeesTheFileAsItIsNow) {
  std::vector<std::string> recs;
  for (int i = 0; i < 40; ++i) {
    char k[8], a[8];
    snprintf(k, sizeof k, "%04d", i);
    snprintf(a, sizeof a, "A%04d", i);
    recs.push_back(record(k, a, "koeln"));
  }
  create(recs);
  IndexedFile other(path, small_description(), store());
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  RecordFilter f;
  f.accept = [](std::string_view) { return true; };
  f.any_of = {{Contained{10, 10, "koeln"}}};
  auto found = [&] {
    std::string r(20, '?');
    return file.find_next(f, r.data()).str() == "00" ? r.substr(0, 4)
                                                     : status(file);
  };
  ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, ""), "00");
  EXPECT_EQ(found(), "0000");
  EXPECT_EQ(found(), "0001");
  std::string gone = record("0002", "");
  ASSERT_EQ(other.remove(gone.data()).str(), "00");
  EXPECT_EQ(found(), "0003");
  std::string added = record("0100", "A0003Z", "koeln");
  ASSERT_EQ(other.write(added.data(), 20).str(), "00");
  EXPECT_EQ(found(), "0100");
  EXPECT_EQ(found(), "0004");
  EXPECT_EQ(in_child([&]() -> std::string {
              IndexedFile theirs(path, small_description(), store());
              if (theirs.open(OpenMode::kInputOutput).str() != "00")
                return "open: " + status(theirs);
              std::string r = record("0005", "");
              return theirs.remove(r.data()).str() == "00" ? ""
                                                           : status(theirs);
            }),
            "");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(found(), "0006");
  int rest = 0;
  while (found() != "10") ++rest;
  EXPECT_EQ(rest, 33);  // 0007 to 0039
}

// A search that takes its time reports progress while it runs: the filter
// below spends at least 60 ms on the clock before the search ends.
TEST_P(IndexedFileTest, FindNextReportsProgressWhileItRuns) {
  IndexedFile out(path, small_description(), store());
  ASSERT_EQ(out.open(OpenMode::kOutput).str(), "00");
  ASSERT_EQ(out.begin_change_group().str(), "00");
  for (int i = 0; i < 3000; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "%04d", i);
    std::string x = record(key, key);
    ASSERT_EQ(out.write(x.data(), 20).str(), "00");
  }
  ASSERT_EQ(out.end_change_group().str(), "00");
  ASSERT_EQ(out.close().str(), "00");
  ASSERT_EQ(file.open(OpenMode::kInput).str(), "00");
  int calls = 0;
  RecordFilter f;
  f.accept = [](std::string_view) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
    return false;
  };
  f.progress = [&] { ++calls; };
  ASSERT_EQ(start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, ""), "00");
  std::string r(20, '?');
  EXPECT_EQ(file.find_next(f, r.data()).str(), "10");
  EXPECT_GE(calls, 1);
}

}  // namespace
}  // namespace blz::isam
