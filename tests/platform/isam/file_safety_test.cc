// The files an indexed file touches: none is created or written through a
// symbolic link, and all of them get one mode, 0666 less the creator's
// umask, so that two users of one group share a folder.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

namespace fs = std::filesystem;
using testing::in_child;
using testing::record;
using testing::ScratchDir;
using testing::small_description;
using testing::status;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class FileSafetyTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.file("t.idd");
  std::string victim = dir.file("victim");
  const std::string victim_text = "someone else's file\n";

  void make_file(const std::vector<std::string>& records) {
    IndexedFile f(path, small_description());
    ASSERT_EQ(f.open(OpenMode::kOutput).str(), "00");
    for (const auto& r : records) ASSERT_EQ(f.write(r.data(), 20).str(), "00");
    ASSERT_EQ(f.close().str(), "00");
  }
};

// A symbolic link where one of the files belongs is refused with "9L": the
// file it points to is neither changed nor created. The database itself may
// be a link for input, since nothing is written there.
TEST_F(FileSafetyTest, SymbolicLinksAreRefused) {
  enum class Open { kInput, kInputOutput, kOutput, kOpenOrCreate };
  struct Case {
    const char* suffix;  // the name the link takes, after "t.idd"
    bool dangling;       // it points to a file that does not exist
    Open open;
    const char* expected;
  };
  const Case cases[] = {
      {"", false, Open::kOutput, "9L"},
      {"", false, Open::kInputOutput, "9L"},
      {"", false, Open::kOpenOrCreate, "9L"},
      {"", true, Open::kOutput, "9L"},
      {"", true, Open::kOpenOrCreate, "9L"},
      // Read through only to a file that is there: a link that leads
      // nowhere is told as a link, not as a missing file.
      {"", true, Open::kInput, "9L"},
      {".lck", false, Open::kInputOutput, "9L"},
      {".lck", false, Open::kInput, "9L"},
      {".lck", true, Open::kOpenOrCreate, "9L"},
      {".lck", true, Open::kInput, "9L"},
      {"-journal", false, Open::kInputOutput, "9L"},
      {"-journal", true, Open::kOutput, "9L"},
      {"-wal", false, Open::kInputOutput, "9L"},
      {"-shm", true, Open::kOpenOrCreate, "9L"},
  };
  for (const Case& c : cases) {
    const std::string where = path + c.suffix;
    SCOPED_TRACE(std::string("t.idd") + c.suffix +
                 (c.dangling ? " dangling" : "") + " open " +
                 std::to_string(static_cast<int>(c.open)));
    for (const char* s : {"", ".lck", "-journal", "-wal", "-shm"}) {
      fs::remove(path + s);
    }
    fs::remove(victim);
    if (*c.suffix != '\0') make_file({record("0001", "AAAAAA")});
    if (!c.dangling) std::ofstream(victim) << victim_text;
    if (*c.suffix != '\0' || fs::exists(path)) fs::remove(where);
    fs::create_symlink(victim, where);

    IndexedFile f(path, small_description());
    Status s = c.open == Open::kInput         ? f.open(OpenMode::kInput)
               : c.open == Open::kInputOutput ? f.open(OpenMode::kInputOutput)
               : c.open == Open::kOutput      ? f.open(OpenMode::kOutput)
                                              : f.open_or_create();
    EXPECT_EQ(s.str(), c.expected);
    EXPECT_EQ(f.refused_file(), where);
    EXPECT_FALSE(f.is_open());
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(victim)) << "the link's target was created";
    } else {
      EXPECT_EQ(contents(victim), victim_text);
    }
    EXPECT_TRUE(fs::is_symlink(where));
  }
  EXPECT_FALSE(status_meaning(kSymlink).empty());
}

// What a member of the folder's group can put under one of the names
// besides a symbolic link: a second name for someone else's file (a hard
// link), a FIFO (an open would wait for ever), a folder. Each is refused
// with "9L" without waiting, its name and what it is told; the victim is
// untouched. The database may have a second name for input only.
TEST_F(FileSafetyTest, SecondNamesAndWhatIsNoFileAreRefusedByName) {
  enum class Kind { kHardLink, kFifo, kFolder };
  struct Case {
    const char* suffix;  // after "t.idd"
    Kind kind;
    bool input;  // open for input, else open_or_create
    const char* expected;
    const char* says;  // in failure_text()
  };
  const Case cases[] = {
      {"", Kind::kHardLink, false, "9L", "2 Namen (harter Verweis)"},
      {"", Kind::kHardLink, true, "00", ""},
      {"", Kind::kFifo, true, "9L", "(FIFO)"},
      {"", Kind::kFolder, false, "9L", "(Ordner)"},
      {".lck", Kind::kHardLink, false, "9L", "2 Namen (harter Verweis)"},
      {".lck", Kind::kHardLink, true, "9L", "2 Namen"},
      {".lck", Kind::kFifo, true, "9L", "(FIFO)"},
      {".lck", Kind::kFolder, false, "9L", "(Ordner)"},
      {"-journal", Kind::kFifo, true, "9L", "(FIFO)"},
      {"-journal", Kind::kHardLink, false, "9L", "harter Verweis"},
      {"-wal", Kind::kFifo, false, "9L", "(FIFO)"},
      {"-wal", Kind::kHardLink, true, "9L", "harter Verweis"},
      {"-shm", Kind::kHardLink, false, "9L", "harter Verweis"},
      {"-shm", Kind::kFolder, true, "9L", "(Ordner)"},
  };
  for (const Case& c : cases) {
    const std::string where = path + c.suffix;
    SCOPED_TRACE(std::string("t.idd") + c.suffix + " kind " +
                 std::to_string(static_cast<int>(c.kind)) +
                 (c.input ? " input" : " open_or_create"));
    for (const char* suffix : {"", ".lck", "-journal", "-wal", "-shm"})
      fs::remove_all(path + suffix);
    if (*c.suffix != '\0') make_file({record("0001", "AAAAAA")});
    for (const char* suffix : {".lck", "-journal", "-wal", "-shm"})
      fs::remove(path + suffix);
    fs::remove(victim);
    std::ofstream(victim) << victim_text;
    if (*c.suffix == '\0') {
      make_file({record("0001", "AAAAAA")});
      fs::remove(path + ".lck");
      if (c.kind != Kind::kHardLink) fs::remove(path);
    }
    switch (c.kind) {
      case Kind::kHardLink:
        if (*c.suffix == '\0') {
          fs::remove(victim);
          fs::create_hard_link(path, victim);
        } else {
          fs::create_hard_link(victim, where);
        }
        break;
      case Kind::kFifo: ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0); break;
      case Kind::kFolder: fs::create_directory(where); break;
    }
    const std::string before = contents(victim);

    IndexedFile f(path, small_description());
    Status s = c.input ? f.open(OpenMode::kInput) : f.open_or_create();
    EXPECT_EQ(s.str(), c.expected);
    if (s == kSymlink) {
      EXPECT_EQ(f.refused_file(), where);
      EXPECT_NE(f.failure_text().find(c.says), std::string::npos)
          << f.failure_text();
    }
    f.close();
    EXPECT_EQ(contents(victim), before);
  }
}

TEST_F(FileSafetyTest, DatabaseBehindALinkOpensForInput) {
  make_file({record("0001", "AAAAAA")});
  const std::string link = dir.file("link.idd");
  fs::create_symlink(path, link);
  IndexedFile f(link, small_description());
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  std::string r = record("0001", "");
  EXPECT_EQ(f.read(KeyRef::kPrime, r.data()).str(), "00");
  EXPECT_EQ(f.close().str(), "00");
  EXPECT_EQ(f.open(OpenMode::kInputOutput).str(), "9L");
  // A link in the folder part of the name is the user's own choice.
  const std::string folder_link = dir.file("folder");
  fs::create_directory_symlink(dir.path(), folder_link);
  IndexedFile g(folder_link + "/t.idd", small_description());
  ASSERT_EQ(g.open(OpenMode::kInputOutput).str(), "00");
  r = record("0002", "BBBBBB");
  EXPECT_EQ(g.write(r.data(), 20).str(), "00");
}

// Whatever the umask of whoever makes one of the files first, the database,
// its journal (or write-ahead log and shared memory) and its lock file carry
// one mode: 0666 less the umask of the process that created the database.
TEST_F(FileSafetyTest, EveryFileGetsTheDatabasesMode) {
  struct Case {
    Journal journal;
    mode_t creator_umask;
    mode_t later_umask;  // of a process that makes the lock file later
    unsigned expected;
  };
  const Case cases[] = {
      {Journal::kRollback, 002, 077, 0664},
      {Journal::kRollback, 022, 002, 0644},
      {Journal::kWal, 002, 022, 0664},
      {Journal::kWal, 007, 002, 0660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.creator_umask) + " " +
                 std::to_string(c.later_umask));
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e);
    std::string problem = in_child([&]() -> std::string {
      umask(c.creator_umask);
      IndexedFile f(path, small_description());
      f.set_journal(c.journal);
      if (f.open_or_create().str() != "00") return "create: " + status(f);
      std::string r = record("0001", "AAAAAA");
      if (f.write(r.data(), 20).str() != "00") return "write: " + status(f);
      f.close();
      fs::remove(path + ".lck");
      umask(c.later_umask);
      if (f.open(OpenMode::kInputOutput).str() != "00")
        return "open: " + status(f);
      if (f.rewrite(r.data(), 20).str() != "00") return "rewrite: " + status(f);
      // The files as they are while the file is open.
      std::string wrong;
      for (const auto& e : fs::directory_iterator(dir.path())) {
        if (mode_of(e.path()) != c.expected) {
          wrong += e.path().filename().string() + " " +
                   std::to_string(mode_of(e.path())) + "; ";
        }
      }
      return wrong;
    });
    EXPECT_EQ(problem, "");
  }
}

// Two users of one group in a folder of that group (as root: the test takes
// ids of its own that no account uses, so that runs in parallel never meet):
// what the first creates under umask 002, the second changes.
TEST_F(FileSafetyTest, TwoUsersOfOneGroupShareTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  // Ids above those of accounts, spread by the process id.
  auto free_id = [](unsigned from, bool group) {
    for (unsigned id = from;; ++id) {
      if (group ? getgrgid(id) == nullptr : getpwuid(id) == nullptr) return id;
    }
  };
  const unsigned base = 200000 + (static_cast<unsigned>(getpid()) % 100000) * 4;
  const gid_t group = free_id(base, true);
  const uid_t first = free_id(base, false);
  const uid_t second = free_id(first + 1, false);
  ASSERT_EQ(chown(dir.path().c_str(), 0, group), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);

  for (Journal journal : {Journal::kRollback, Journal::kWal}) {
    SCOPED_TRACE(journal == Journal::kWal ? "wal" : "rollback");
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e);
    auto as = [&](uid_t user, const std::function<std::string()>& body) {
      return in_child([&]() -> std::string {
        if (setgroups(0, nullptr) != 0 || setgid(group) != 0 ||
            setuid(user) != 0) {
          return "cannot become the user";
        }
        umask(002);
        return body();
      });
    };
    EXPECT_EQ(as(first,
                 [&]() -> std::string {
                   IndexedFile f(path, small_description());
                   f.set_journal(journal);
                   if (f.open_or_create().str() != "00")
                     return "create: " + status(f);
                   std::string r = record("0001", "AAAAAA");
                   if (f.write(r.data(), 20).str() != "00")
                     return "write: " + status(f);
                   return "";
                 }),
              "");
    EXPECT_EQ(as(second,
                 [&]() -> std::string {
                   IndexedFile f(path, small_description());
                   f.set_journal(journal);
                   if (f.open_or_create().str() != "00")
                     return "open: " + status(f);
                   std::string r = record("0001", "AAAAAA", "changed");
                   if (f.rewrite(r.data(), 20).str() != "00")
                     return "rewrite: " + status(f);
                   r = record("0002", "BBBBBB");
                   if (f.write(r.data(), 20).str() != "00")
                     return "write: " + status(f);
                   if (f.remove(r.data()).str() != "00")
                     return "delete: " + status(f);
                   return "";
                 }),
              "");
    for (const auto& e : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(mode_of(e.path()), 0664u) << e.path();
    }
  }
}

}  // namespace
}  // namespace blz::isam
