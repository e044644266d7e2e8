// Indexed files shared by several processes, on every engine: record locks
// die with their holder, forked children never keep a parent's lock, many
// programs starting at once make one file, and a writer killed at any
// moment leaves a sound file holding every record it was told was written.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

using testing::record;
using testing::ScratchDir;
using testing::small_description;

// A pipe from a child to the test.
struct Pipe {
  int fd[2];
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  void close_write() {
    close(fd[1]);
    fd[1] = -1;
  }
  void send(const std::string& s) const {
    ssize_t n = ::write(fd[1], s.data(), s.size());
    (void)n;
  }
  // One byte, or 0 at the end.
  char receive() const {
    char c = 0;
    return ::read(fd[0], &c, 1) == 1 ? c : 0;
  }
};

// Runs `body` in a child process that ends with _exit.
template <typename F>
pid_t spawn(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  return pid;
}

void kill_and_wait(pid_t pid) {
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
}

class ProcessTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    IndexedFile f(path, small_description(), store());
    ASSERT_EQ(f.open(OpenMode::kOutput).str(), "00");
    ASSERT_EQ(f.write(rec.data(), 20).str(), "00");
  }
  // Locks `rec` in a fresh open, in this process.
  std::string try_lock(IndexedFile& f) {
    std::string r = rec;
    return f.read(KeyRef::kPrime, r.data(), nullptr, true).str();
  }
  // Locks `rec` once its holder's lock is gone: at once on SQLite (the
  // kernel drops it with the process), on a server as soon as it has seen
  // the connection close. "9D" only when that takes longer than 10 s.
  std::string lock_once_free(IndexedFile& f) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string s;
    while ((s = try_lock(f)) == "9D" &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return s;
  }
  ScratchDir dir;
  std::string path = dir.file("p.idd");
  std::string rec = record("0001", "AAAAAA");
};
BLZ_FOR_EACH_ENGINE(ProcessTest);

// What only the SQLite files have.
class SqliteProcessTest : public ProcessTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteProcessTest,
                         ::testing::Values(testing::EngineKind::kSqlite),
                         testing::engine_case_name);

TEST_P(ProcessTest, LockDiesWithItsProcess) {
  Pipe ready;
  pid_t a = spawn([&] {
    IndexedFile f(path, small_description(), store());
    std::string r = rec;
    if (f.open(OpenMode::kInputOutput).str() == "00" &&
        f.read(KeyRef::kPrime, r.data(), nullptr, true).str() == "00") {
      ready.send("L");
    }
    pause();
  });
  ASSERT_EQ(ready.receive(), 'L');
  IndexedFile b(path, small_description(), store());
  ASSERT_EQ(b.open(OpenMode::kInputOutput).str(), "00");
  EXPECT_EQ(try_lock(b), "9D");
  EXPECT_EQ(b.rewrite(rec.data(), 20).str(), "9D");
  kill_and_wait(a);
  EXPECT_EQ(lock_once_free(b), "00");
}

// A child made by a plain fork() shares its parent's open lock file; it
// drops its copy at once, so the lock ends with the parent. A child that
// exec's another program never had it (O_CLOEXEC).
TEST_P(ProcessTest, ForkedChildrenDoNotKeepTheLock) {
  for (bool parent_dies : {true, false}) {
    SCOPED_TRACE(parent_dies ? "parent killed" : "parent closes");
    Pipe report, plain_ready;
    pid_t a = spawn([&] {
      IndexedFile f(path, small_description(), store());
      std::string r = rec;
      if (f.open(OpenMode::kInputOutput).str() != "00" ||
          f.read(KeyRef::kPrime, r.data(), nullptr, true).str() != "00") {
        _exit(1);
      }
      pid_t plain = fork();
      if (plain == 0) {
        plain_ready.send("P");  // fork() has returned: its copy is closed
        pause();                // a plain child that lives on
        _exit(0);
      }
      if (plain_ready.receive() != 'P') _exit(1);
      pid_t execd = fork();
      if (execd == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
      }
      report.send(std::to_string(plain) + " " + std::to_string(execd) + "\n");
      if (!parent_dies) {
        f.close();
        report.send("C");
      }
      pause();
    });
    std::string line;
    for (char c; (c = report.receive()) != '\n' && c != 0;) line += c;
    pid_t plain = 0, execd = 0;
    ASSERT_EQ(sscanf(line.c_str(), "%d %d", &plain, &execd), 2);
    // Until the second child runs the program it exec'd.
    for (int i = 0; i < 500; ++i) {
      std::string exe = std::filesystem::read_symlink(
          "/proc/" + std::to_string(execd) + "/exe",
          *std::make_unique<std::error_code>());
      if (exe.find("sleep") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    IndexedFile b(path, small_description(), store());
    ASSERT_EQ(b.open(OpenMode::kInputOutput).str(), "00");
    if (parent_dies) {
      EXPECT_EQ(try_lock(b), "9D");  // the parent still holds it
      kill_and_wait(a);
    } else {
      ASSERT_EQ(report.receive(), 'C');
    }
    EXPECT_EQ(kill(plain, 0), 0);  // both children still run
    EXPECT_EQ(kill(execd, 0), 0);
    EXPECT_EQ(lock_once_free(b), "00");
    kill(plain, SIGKILL);
    kill(execd, SIGKILL);
    if (!parent_dies) kill_and_wait(a);
    // The children are the parent's; once it is gone init reaps them.
  }
}

// Programs that start at the same moment on a missing file: one makes it,
// the others open what it made, and none empties what another wrote.
TEST_P(ProcessTest, ManyProgramsCreateTheFileAtOnce) {
  const std::string fresh = dir.file("new.idd");
  constexpr int kPrograms = 8;
  Pipe go, bad;
  std::vector<pid_t> children;
  for (int c = 0; c < kPrograms; ++c) {
    children.push_back(spawn([&, c] {
      go.close_write();
      (void)go.receive();  // all at once, when the test lets go
      IndexedFile f(fresh, small_description(), store());
      std::string s = f.open_or_create().str();
      char key[8];
      snprintf(key, sizeof key, "c%03d", c);
      std::string r = record(key, key);
      if (s == "00") s = f.write(r.data(), 20).str();
      if (s != "00") bad.send(std::string(key) + " " + s + "\n");
    }));
  }
  go.close_write();
  bad.close_write();
  std::string problems;
  for (char c; (c = bad.receive()) != 0;) problems += c;
  for (pid_t p : children) waitpid(p, nullptr, 0);
  EXPECT_EQ(problems, "");
  IndexedFile f(fresh, small_description(), store());
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  std::string a = record("", "");
  ASSERT_EQ(f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, a.data()).str(),
            "00");
  int n = 0;
  while (f.read_next(a.data()).str() == "00") ++n;
  EXPECT_EQ(n, kPrograms);
}

// Writers and readers in several processes at once: every status is a
// real answer, never a busy database.
TEST_P(ProcessTest, ConcurrentWritersNeverSeeABusyFile) {
  std::vector<pid_t> children;
  Pipe bad;
  for (int c = 0; c < 4; ++c) {
    children.push_back(spawn([&, c] {
      IndexedFile f(path, small_description(), store());
      if (f.open(OpenMode::kInputOutput).str() != "00") bad.send("open ");
      for (int i = 0; i < 60; ++i) {
        char key[12];
        snprintf(key, sizeof key, "%c%03d", 'k' + c, i);
        std::string r = record(key, key);
        std::string s = f.write(r.data(), 20).str();
        if (s != "00") bad.send("write " + s + " ");
        s = f.rewrite(r.data(), 20).str();
        if (s != "00") bad.send("rewrite " + s + " ");
        // A scan through what the others wrote so far.
        std::string a = record("", "");
        f.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, a.data());
        while ((s = f.read_next(a.data()).str()) == "00") {
        }
        if (s != "10") bad.send("read " + s + " ");
      }
    }));
  }
  bad.close_write();
  std::string problems;
  for (char c; (c = bad.receive()) != 0;) problems += c;
  for (pid_t p : children) waitpid(p, nullptr, 0);
  EXPECT_EQ(problems, "");
  IndexedFile f(path, small_description(), store());
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  std::string a = record("", "");
  ASSERT_EQ(f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, a.data()).str(),
            "00");
  int n = 0;
  while (f.read_next(a.data()).str() == "00") ++n;
  EXPECT_EQ(n, 1 + 4 * 60);
}

// Writers queue for their turn; one that dies while it waits does not hold
// up the writers behind it. (Every process here is a child: SQLite must not
// be used across a fork from a process that has the file open.)
TEST_P(SqliteProcessTest, WriterDyingInTheQueueDoesNotStopTheOthers) {
  Pipe began, go_on;
  pid_t holder = spawn([&] {
    IndexedFile f(path, small_description(), store());
    if (f.open(OpenMode::kInputOutput).str() != "00" ||
        f.begin_change_group().str() != "00") {
      _exit(1);
    }
    began.send("G");  // holds the turn until told
    if (go_on.receive() != 'E') _exit(1);
    _exit(f.end_change_group().str() == "00" ? 0 : 2);
  });
  ASSERT_EQ(began.receive(), 'G');
  auto writer = [&](const char* key) {
    return spawn([&, key] {
      IndexedFile f(path, small_description(), store());
      std::string r = record(key, key);
      if (f.open(OpenMode::kInputOutput).str() != "00") _exit(1);
      _exit(f.write(r.data(), 20).str() == "00" ? 0 : 2);
    });
  };
  // The numbers drawn, from the lock file's shared page (next at 64,
  // served at 68), less the holder's own: until both writers queue.
  auto waiting = [&] {
    std::uint32_t next = 0, serving = 0;
    int fd = ::open((path + ".lck").c_str(), O_RDONLY);
    if (fd >= 0) {
      if (pread(fd, &next, 4, 64) != 4 || pread(fd, &serving, 4, 68) != 4) {
        next = serving = 0;
      }
      ::close(fd);
    }
    return next - serving - 1;
  };
  pid_t doomed = writer("dead");
  while (waiting() < 1) std::this_thread::yield();
  pid_t behind = writer("live");
  while (waiting() < 2) std::this_thread::yield();
  kill_and_wait(doomed);
  go_on.send("E");
  for (pid_t p : {holder, behind}) {
    int st = 0;
    ASSERT_EQ(waitpid(p, &st, 0), p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
  IndexedFile f(path, small_description(), store());
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  std::string r = record("live", "");
  EXPECT_EQ(f.read(KeyRef::kPrime, r.data()).str(), "00");
  r = record("dead", "");
  EXPECT_EQ(f.read(KeyRef::kPrime, r.data()).str(), "23");
}

TEST_P(ProcessTest, WriterKilledAtAnyMomentLosesNothingAcknowledged) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Pipe acks;
    pid_t w = spawn([&] {
      IndexedFile f(path, small_description(), store());
      if (f.open(OpenMode::kInputOutput).str() != "00") _exit(1);
      for (int i = 0;; ++i) {
        char key[12];
        snprintf(key, sizeof key, "%c%03d", 'a' + round, i % 1000);
        std::string r = record(key, key, std::to_string(i));
        // Writes, with a rewrite of an earlier record now and then.
        Status s = i < 1000 ? f.write(r.data(), 20) : f.rewrite(r.data(), 20);
        if (s.str() == "00") acks.send(std::string(key, 4));
      }
    });
    acks.close_write();
    // The first write acknowledged (however long a busy machine takes to
    // get there), then a moment at random into the writes.
    std::set<std::string> acknowledged;
    std::string key;
    for (char c; key.size() < 4 && (c = acks.receive()) != 0;) key += c;
    ASSERT_EQ(key.size(), 4u) << "the writer acknowledged nothing";
    acknowledged.insert(key);
    key.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 250));
    kill_and_wait(w);
    for (char c; (c = acks.receive()) != 0;) {
      key += c;
      if (key.size() == 4) {
        acknowledged.insert(key);
        key.clear();
      }
    }
    if (!on_postgres()) {
      sqlite3* db = nullptr;
      ASSERT_EQ(
          sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
          SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(
          sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr),
          SQLITE_OK);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                   "ok");
      sqlite3_finalize(st);
      sqlite3_close(db);
    }

    IndexedFile f(path, small_description(), store());
    ASSERT_EQ(f.open(OpenMode::kInputOutput).str(), "00");
    EXPECT_GT(acknowledged.size(), 0u);
    for (const std::string& k : acknowledged) {
      std::string r = record(k, "");
      EXPECT_EQ(f.read(KeyRef::kPrime, r.data()).str(), "00") << k;
    }
  }
}

// A writer killed in the middle of a change group leaves nothing of that
// group, everything of the groups it ended, and a sound file.
TEST_P(ProcessTest, WriterKilledInAChangeGroupLeavesNoneOfIt) {
  Pipe ready;
  pid_t w = spawn([&] {
    IndexedFile f(path, small_description(), store());
    if (f.open(OpenMode::kInputOutput).str() != "00") _exit(1);
    for (int group = 0; group < 2; ++group) {
      if (f.begin_change_group().str() != "00") _exit(1);
      for (int i = 0; i < 500; ++i) {
        char key[12];
        snprintf(key, sizeof key, "%c%03d", 'a' + group, i);
        std::string r = record(key, key);
        if (f.write(r.data(), 20).str() != "00") _exit(1);
      }
      if (group == 0 && f.end_change_group().str() != "00") _exit(1);
    }
    ready.send("W");  // the second group is written, not ended
    pause();
  });
  ASSERT_EQ(ready.receive(), 'W');
  kill_and_wait(w);

  IndexedFile f(path, small_description(), store());
  ASSERT_EQ(f.open(OpenMode::kInputOutput).str(), "00");
  std::string a = record("", "");
  ASSERT_EQ(f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, a.data()).str(),
            "00");
  int first = 0, second = 0, others = 0;
  while (f.read_next(a.data()).str() == "00") {
    (a[0] == 'a' ? first : a[0] == 'b' ? second : others)++;
  }
  EXPECT_EQ(first, 500);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(others, 1);
  // And the file takes changes again at once.
  std::string r = record("b000", "b000");
  EXPECT_EQ(f.write(r.data(), 20).str(), "00");
}

}  // namespace
}  // namespace blz::isam
