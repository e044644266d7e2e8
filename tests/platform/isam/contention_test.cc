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

// What one process did, as lines for the test: "inc <counter>", "has
// <prime>" for each of its records in the file at its end, "bad <what>".
std::string run_process(const std::string& path, Journal journal, int id,
                        int count) {
  std::ostringstream report;
  IndexedFile f(path, small_description());
  f.set_journal(journal);
  Status s = f.open(OpenMode::kInputOutput);
  if (s != kOk) return "bad open " + s.str() + "\n";
  std::mt19937 rng(1000 + id);
  std::set<std::string> mine;  // prime keys of this process's records
  int next_own = 0;
  auto bad = [&](const char* what, const Status& st) {
    report << "bad " << what << " " << st.str() << "\n";
  };
  for (int op = 0; op < count; ++op) {
    const unsigned kind = rng() % 8;
    if (kind < 4) {
      // Count a shared record up: locked read, rewrite, commit.
      const int c = static_cast<int>(rng() % kCounters);
      std::string r = counter_record(c, 0);
      s = f.read(KeyRef::kPrime, r.data(), nullptr, true);
      if (s == kLocked) continue;  // another holds it: its turn
      if (s != kOk) {
        bad("locked read", s);
        continue;
      }
      const long value = std::atol(r.substr(10, 10).c_str());
      r = counter_record(c, value + 1);
      s = f.rewrite(r.data(), 20);
      if (s == kOk) {
        report << "inc " << c << "\n";
      } else {
        bad("rewrite", s);
      }
      s = f.commit();
      if (s != kOk) bad("commit", s);
    } else if (kind < 6) {
      // A record of its own, with an alternate key the others may take.
      char prime[8];
      std::snprintf(prime, sizeof prime, "%c%03d", 'p' + id, next_own++ % 1000);
      char alternate[8];
      std::snprintf(alternate, sizeof alternate, "S%04u",
                    static_cast<unsigned>(rng() % kShared));
      std::string r = record(prime, alternate);
      if (mine.count(prime) != 0) {
        s = f.remove(r.data());
        if (s == kOk) {
          mine.erase(prime);
        } else {
          bad("delete", s);
        }
      } else {
        s = f.write(r.data(), 20);
        if (s == kOk) {
          mine.insert(prime);
        } else if (s != kDuplicate) {
          bad("write", s);
        }
      }
    } else if (kind < 7) {
      // A short change group, as the import makes them.
      s = f.begin_change_group();
      if (s != kOk) {
        bad("begin group", s);
        continue;
      }
      for (int i = 0; i < 5; ++i) {
        char prime[8];
        std::snprintf(prime, sizeof prime, "%c%03d", 'p' + id,
                      next_own++ % 1000);
        std::string r = record(prime, std::string("G") + prime);
        s = mine.count(prime) != 0 ? f.remove(r.data()) : f.write(r.data(), 20);
        if (s != kOk) bad("change in group", s);
        if (mine.count(prime) != 0) {
          mine.erase(prime);
        } else {
          mine.insert(prime);
        }
      }
      s = f.end_change_group();
      if (s != kOk) bad("end group", s);
    } else {
      // A scan by the alternate key: ascending, no key twice.
      std::string r = record("", "");
      s = f.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.data());
      std::string last;
      int n = 0;
      while (s == kOk && (s = f.read_next(r.data())) == kOk) {
        std::string alternate = r.substr(4, 6);
        if (n++ > 0 && alternate <= last) bad("scan order", kOk);
        last = alternate;
      }
      if (s != kAtEnd) bad("scan", s);
    }
  }
  for (const std::string& p : mine) report << "has " << p << "\n";
  s = f.close();
  if (s != kOk) bad("close", s);
  return report.str();
}

// The bank file's journal (WAL), and the rollback journal, where readers
// also wait for commits.
class ContentionTest : public ::testing::TestWithParam<Journal> {};

TEST_P(ContentionTest, EightProcessesChangingOneFileWithoutPause) {
  ScratchDir dir;
  const std::string path = dir.file("soak.idd");
  {
    IndexedFile f(path, small_description());
    f.set_journal(GetParam());
    ASSERT_EQ(f.open_or_create().str(), "00");
    for (int c = 0; c < kCounters; ++c) {
      std::string r = counter_record(c, 0);
      ASSERT_EQ(f.write(r.data(), 20).str(), "00");
    }
  }
  const int count = operations();
  std::vector<std::pair<pid_t, int>> children;  // pid, read end
  for (int id = 0; id < kProcesses; ++id) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      std::string report = run_process(path, GetParam(), id, count);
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

  std::map<int, long> increments;
  std::set<std::string> present;
  std::string problems;
  for (auto [pid, fd] : children) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, n);
    close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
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
  EXPECT_EQ(problems, "") << "no operation may fail on a busy file";

  IndexedFile f(path, small_description());
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  // No lost update: each counter holds the number of its rewrites.
  for (int c = 0; c < kCounters; ++c) {
    std::string r = counter_record(c, 0);
    ASSERT_EQ(f.read(KeyRef::kPrime, r.data()).str(), "00");
    EXPECT_EQ(std::atol(r.substr(10, 10).c_str()), increments[c])
        << counter_key(c);
  }
  // No key twice, in either order, and exactly the records the processes
  // kept.
  std::set<std::string> by_prime, by_alternate;
  for (KeyRef key : {KeyRef::kPrime, KeyRef::kAlternate}) {
    std::string r = record("", "");
    ASSERT_EQ(f.start(key, StartOp::kGreaterOrEqual, r.data()).str(), "00");
    std::string last;
    while (f.read_next(r.data()) == kOk) {
      std::string k = key == KeyRef::kPrime ? r.substr(0, 4) : r.substr(4, 6);
      EXPECT_GT(k, last);
      last = k;
      (key == KeyRef::kPrime ? by_prime : by_alternate).insert(k);
      if (key == KeyRef::kPrime && r[0] != 'c') {
        EXPECT_EQ(present.count(k), 1u) << k;
      }
    }
  }
  EXPECT_EQ(by_prime.size(), by_alternate.size());
  EXPECT_EQ(by_prime.size(), kCounters + present.size());
}

INSTANTIATE_TEST_SUITE_P(Journals, ContentionTest,
                         ::testing::Values(Journal::kWal, Journal::kRollback),
                         [](const auto& info) {
                           return std::string(info.param == Journal::kWal
                                                  ? "Wal"
                                                  : "Rollback");
                         });

}  // namespace
}  // namespace blz::isam
