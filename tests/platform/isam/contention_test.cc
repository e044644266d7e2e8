// Eight processes change one file without a pause between operations: a
// busy file is never an error ("30"), a record another process holds stays
// "9D", no update is lost and no key is stored twice.
//
// Bounded: 8 processes x 300 operations. BLZ_SOAK_OPERATIONS sets another
// number for a longer run by hand.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

using testing::record;
using testing::ScratchDir;
using testing::small_description;

constexpr int kProcesses = 8;
constexpr int kCounters = 12;  // records every process counts up
constexpr int kShared = 20;    // alternate keys the processes' records share

int operations() {
  const char* n = std::getenv("BLZ_SOAK_OPERATIONS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 300;
}

std::string counter_key(int i) {
  char k[8];
  std::snprintf(k, sizeof k, "c%03d", i);
  return k;
}

std::string counter_record(int i, long value) {
  char v[24];
  std::snprintf(v, sizeof v, "%010ld", value);
  return record(counter_key(i), "C" + counter_key(i), v);
}

// One of the processes. Its report, as lines for the test: "inc <counter>"
// for each rewrite of a counter, "has <prime>" for each of its records in
// the file at its end, "bad <what> <status>" for every failure.
class Worker {
 public:
  Worker(const std::string& path, const Store& store, Journal journal, int id)
      : file_(path, small_description(), store), id_(id), rng_(1000 + id) {
    file_.set_journal(journal);
  }

  std::string run(int count) {
    Status s = file_.open(OpenMode::kInputOutput);
    if (s != kOk) return "bad open " + s.str() + "\n";
    for (int op = 0; op < count; ++op) {
      const unsigned kind = rng_() % 8;
      if (kind < 4) {
        count_up();
      } else if (kind < 6) {
        add_or_delete_own();
      } else if (kind < 7) {
        change_group();
      } else {
        scan();
      }
    }
    for (const std::string& p : mine_) report_ << "has " << p << "\n";
    check("close", file_.close());
    return report_.str();
  }

 private:
  void check(const char* what, const Status& s) {
    if (s != kOk) report_ << "bad " << what << " " << s.str() << "\n";
  }

  // A shared record counted up: locked read, rewrite, commit.
  void count_up() {
    const int c = static_cast<int>(rng_() % kCounters);
    std::string r = counter_record(c, 0);
    Status s = file_.read(KeyRef::kPrime, r.data(), nullptr, true);
    if (s == kLocked) return;  // another holds it: its turn
    check("locked read", s);
    if (s != kOk) return;
    r = counter_record(c, std::atol(r.substr(10, 10).c_str()) + 1);
    s = file_.rewrite(r.data(), 20);
    check("rewrite", s);
    if (s == kOk) report_ << "inc " << c << "\n";
    check("commit", file_.commit());
  }

  std::string next_own_key() {
    char prime[8];
    std::snprintf(prime, sizeof prime, "%c%03d", 'p' + id_, next_own_++ % 1000);
    return prime;
  }

  // Adds or deletes a record of its own (alternate key `alternate`).
  Status add_or_delete(const std::string& prime, const std::string& alternate) {
    std::string r = record(prime, alternate);
    if (mine_.count(prime) != 0) {
      Status s = file_.remove(r.data());
      if (s == kOk) mine_.erase(prime);
      return s;
    }
    Status s = file_.write(r.data(), 20);
    if (s == kOk) mine_.insert(prime);
    return s;
  }

  // One record of its own, with an alternate key the others may have taken.
  void add_or_delete_own() {
    char alternate[8];
    std::snprintf(alternate, sizeof alternate, "S%04u",
                  static_cast<unsigned>(rng_() % kShared));
    Status s = add_or_delete(next_own_key(), alternate);
    if (s != kDuplicate) check("write or delete", s);
  }

  // A short change group, as the import makes them.
  void change_group() {
    Status s = file_.begin_change_group();
    check("begin group", s);
    if (s != kOk) return;
    for (int i = 0; i < 5; ++i) {
      const std::string prime = next_own_key();
      check("change in group", add_or_delete(prime, "G" + prime));
    }
    check("end group", file_.end_change_group());
  }

  // A scan by the alternate key: ascending, no key twice.
  void scan() {
    std::string r = record("", "");
    Status s =
        file_.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.data());
    std::string last;
    while (s == kOk && (s = file_.read_next(r.data())) == kOk) {
      std::string alternate = r.substr(4, 6);
      if (alternate <= last) report_ << "bad scan order\n";
      last = alternate;
    }
    if (s != kAtEnd) check("scan", s);
  }

  IndexedFile file_;
  int id_;
  std::mt19937 rng_;
  std::set<std::string> mine_;  // prime keys of this process's records
  int next_own_ = 0;
  std::ostringstream report_;
};

// What the processes reported, together.
struct Reports {
  std::map<int, long> increments;
  std::set<std::string> present;
  std::string problems;

  void add(const std::string& text) {
    std::istringstream lines(text);
    for (std::string word; lines >> word;) {
      std::string rest;
      std::getline(lines, rest);
      if (word == "inc") {
        ++increments[std::atoi(rest.c_str())];
      } else if (word == "has") {
        present.insert(rest.substr(1));
      } else {
        problems += word + rest + "\n";
      }
    }
  }
};

// Runs the processes on `path` and gathers their reports.
Reports run_processes(const std::string& path, const Store& store,
                      Journal journal) {
  const int count = operations();
  std::vector<std::pair<pid_t, int>> children;  // pid, read end
  for (int id = 0; id < kProcesses; ++id) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      std::string report = Worker(path, store, journal, id).run(count);
      for (std::size_t off = 0; off < report.size();) {
        ssize_t n = ::write(p[1], report.data() + off, report.size() - off);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    close(p[1]);
    children.emplace_back(pid, p[0]);
  }
  Reports reports;
  for (auto [pid, fd] : children) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, n);
    close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    reports.add(text);
  }
  return reports;
}

// SQLite with the bank file's journal (WAL), and with the rollback journal,
// where readers also wait for commits; and PostgreSQL.
struct ContentionCase {
  testing::EngineKind engine;
  Journal journal;
};

class ContentionTest : public ::testing::TestWithParam<ContentionCase> {
 protected:
  void SetUp() override {
    const std::string p = test_store_.problem();
    if (p == "skip") GTEST_SKIP() << "no PostgreSQL test server";
    ASSERT_EQ(p, "");
  }
  const Store& store() const { return test_store_.store(); }

 private:
  testing::TestStore test_store_{GetParam().engine};
};

TEST_P(ContentionTest, EightProcessesChangingOneFileWithoutPause) {
  ScratchDir dir;
  const std::string path = dir.file("soak.idd");
  {
    IndexedFile f(path, small_description(), store());
    f.set_journal(GetParam().journal);
    ASSERT_EQ(f.open_or_create().str(), "00");
    for (int c = 0; c < kCounters; ++c) {
      std::string r = counter_record(c, 0);
      ASSERT_EQ(f.write(r.data(), 20).str(), "00");
    }
  }
  Reports reports = run_processes(path, store(), GetParam().journal);
  EXPECT_EQ(reports.problems, "") << "no operation may fail on a busy file";

  IndexedFile f(path, small_description(), store());
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  // No lost update: each counter holds the number of its rewrites.
  for (int c = 0; c < kCounters; ++c) {
    std::string r = counter_record(c, 0);
    ASSERT_EQ(f.read(KeyRef::kPrime, r.data()).str(), "00");
    EXPECT_EQ(std::atol(r.substr(10, 10).c_str()), reports.increments[c])
        << counter_key(c);
  }
  // No key twice, in either order, and exactly the records the processes
  // kept.
  std::set<std::string> keys[2];
  for (KeyRef key : {KeyRef::kPrime, KeyRef::kAlternate}) {
    const bool by_prime = key == KeyRef::kPrime;
    std::string r = record("", "");
    ASSERT_EQ(f.start(key, StartOp::kGreaterOrEqual, r.data()).str(), "00");
    std::string last;
    while (f.read_next(r.data()) == kOk) {
      std::string k = by_prime ? r.substr(0, 4) : r.substr(4, 6);
      EXPECT_GT(k, last);
      last = k;
      keys[by_prime ? 0 : 1].insert(k);
    }
  }
  std::set<std::string> kept = reports.present;
  for (int c = 0; c < kCounters; ++c) kept.insert(counter_key(c));
  EXPECT_EQ(keys[0], kept);
  EXPECT_EQ(keys[1].size(), kept.size());
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ContentionTest,
    ::testing::Values(
        ContentionCase{testing::EngineKind::kSqlite, Journal::kWal},
        ContentionCase{testing::EngineKind::kSqlite, Journal::kRollback},
        ContentionCase{testing::EngineKind::kPostgres, Journal::kWal}),
    [](const auto& info) {
      if (info.param.engine == testing::EngineKind::kPostgres) {
        return std::string("PostgreSQL");
      }
      return std::string(
          info.param.journal == Journal::kWal ? "SQLiteWal" : "SQLiteRollback");
    });

}  // namespace
}  // namespace blz::isam
