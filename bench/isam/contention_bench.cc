// Figures for several processes changing one indexed file without a pause:
// operations a second, how many answered "30" (a busy file) or "9D", and
// how long a change and a read waited at most, with each journal.
//
// Usage: contention_bench [processes] [operations] [folder]
//   defaults 8 processes x 5000 operations; folder default $BLZ_BENCH_DIR
//   or /var/tmp/blz-bench.
// Each process counts shared records up (locked read, rewrite, commit),
// writes and deletes records of its own and scans the file by its alternate
// key, as the soak test in tests/platform/isam does.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/isam/indexed_file.h"

namespace {

using namespace blz::isam;
using Clock = std::chrono::steady_clock;

// The counter records c000 to c011 are shared by all processes. Being so few, they make processes
// meet on the same record.
constexpr int kCounters = 12;

// Prime key in bytes 0 to 3, alternate key in bytes 4 to 9; the last ten of the 20 bytes hold the
// value. make_record must keep to this layout.
FileDescription description() {
  return FileDescription{20, 20, KeySpec{0, 4}, KeySpec{4, 6}};
}

// Pads or cuts both keys to their width, so the value starts at byte 10: "c005", "Cc005" and 7
// give "c005Cc005 0000000007".
std::string make_record(const std::string& prime, const std::string& alt,
                        long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-4.4s%-6.6s%010ld", prime.c_str(),
                alt.c_str(), value);
  return std::string(buf, 20);
}

// What one process sends back: its counts, then the waits of its changes
// and of its reads in microseconds.
struct Counts {
  // Rises once per turn of the loop whatever the statuses were; a count_up with its two timed
  // calls is one operation.
  long operations = 0;
  long busy = 0;    // "30"
  long locked = 0;  // "9D"
  long other = 0;   // any other unexpected status
  // The lengths of the two lists that follow on the pipe; the parent sizes its buffers from them.
  long changes = 0;
  long reads = 0;
};

// A write to a pipe may take only part of the data, so this goes on until everything is out; false
// on an error.
bool send_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receive_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One process: its operations, their statuses and waits.
class Worker {
 public:
  // The seed depends on the id alone, so a process draws the same random sequence under either
  // journal.
  Worker(const std::string& path, Journal journal, int id)
      : file_(path, description()), id_(id), rng_(100 + id), mine_(1000) {
    file_.set_journal(journal);
  }

  void run(int count, int out) {
    if (file_.open(OpenMode::kInputOutput) != kOk) {
      // A failed open still sends its counts with two empty lists, so the parent sees one "other"
      // instead of a broken stream.
      counts_.other = 1;
      count = 0;
    }
    for (int i = 0; i < count; ++i, ++counts_.operations) {
      // Half of the operations count up, a quarter write or delete, a quarter scan.
      const unsigned kind = rng_() % 4;
      if (kind < 2) {
        count_up();
      } else if (kind < 3) {
        add_or_delete_own();
      } else {
        scan();
      }
    }
    counts_.changes = static_cast<long>(change_waits_.size());
    counts_.reads = static_cast<long>(read_waits_.size());
    send_all(out, &counts_, sizeof counts_);
    send_all(out, change_waits_.data(), change_waits_.size() * sizeof(float));
    send_all(out, read_waits_.data(), read_waits_.size() * sizeof(float));
  }

 private:
  template <typename Op>
  Status timed(std::vector<float>& waits, Op op) {
    auto t0 = Clock::now();
    Status s = op();
    waits.push_back(
        std::chrono::duration<float, std::micro>(Clock::now() - t0).count());
    if (s == kIoError) {
      ++counts_.busy;
    } else if (s == kLocked) {
      ++counts_.locked;
    } else if (s != kOk && s != kAtEnd && s != kDuplicate) {
      ++counts_.other;
    }
    return s;
  }

  void count_up() {
    char key[8];
    std::snprintf(key, sizeof key, "c%03u",
                  static_cast<unsigned>(rng_() % kCounters));
    std::string r = make_record(key, "", 0);
    Status s = timed(read_waits_, [&] {
      return file_.read(KeyRef::kPrime, r.data(), nullptr, true);
    });
    if (s != kOk) return;
    const long value = std::atol(r.substr(10).c_str());
    // Gives the record the same alternate key it was created with; only the value changes, say
    // from 0000000041 to 0000000042.
    r = make_record(key, std::string("C") + key, value + 1);
    timed(change_waits_, [&] { return file_.rewrite(r.data(), 20); });
    file_.commit();
  }

  void add_or_delete_own() {
    // Walks 1000 numbers in a circle, so the first round writes and the next deletes. Of 5000
    // operations about 1250 come here, so roughly the last 250 meet records written earlier.
    const int n = next_own_++ % 1000;
    char prime[8], alt[8];
    // The first letter is the process's own, p for id 0 and w for id 7, so no two of the default 8
    // share a prime key or touch a counter. The alternate keys S0000 to S0019 are shared.
    std::snprintf(prime, sizeof prime, "%c%03d", 'p' + id_, n);
    std::snprintf(alt, sizeof alt, "S%04u", static_cast<unsigned>(rng_() % 20));
    std::string r = make_record(prime, alt, 0);
    Status s = timed(change_waits_, [&] {
      return mine_[n] ? file_.remove(r.data()) : file_.write(r.data(), 20);
    });
    // Flips only on success, so a failed write or delete is tried again in the next round.
    if (s == kOk) mine_[n] = !mine_[n];
  }

  // Starts from a blank alternate key and reads until a status other than kOk. The whole pass
  // counts as one read wait, so the read figures mix single reads with full scans.
  void scan() {
    std::string r = make_record("", "", 0);
    timed(read_waits_, [&] {
      Status s =
          file_.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.data());
      while (s == kOk) s = file_.read_next(r.data());
      return s == kNotFound ? kAtEnd : s;
    });
  }

  IndexedFile file_;
  int id_;
  std::mt19937 rng_;
  std::vector<bool> mine_;
  int next_own_ = 0;
  Counts counts_;
  std::vector<float> change_waits_, read_waits_;
};

// Sorts the caller's list in place. The index is cut to the last element, so 1.0 gives the
// maximum; 0.5 of ten values gives the sixth. An empty list gives 0.
float percentile(std::vector<float>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

void run(const std::string& folder, Journal journal, const char* name,
         int processes, int count) {
  const std::string path = folder + "/contention-" + name + ".idd";
  // Side files left by an earlier run go too, so each run starts on a new file; names that do not
  // exist are passed over.
  for (const char* suffix : {"", ".lck", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix);
  }
  {
    // The block destroys this object before the first fork, so no child inherits the open file.
    IndexedFile f(path, description());
    f.set_journal(journal);
    f.open_or_create();
    for (int i = 0; i < kCounters; ++i) {
      char key[8];
      std::snprintf(key, sizeof key, "c%03d", i);
      std::string r = make_record(key, std::string("C") + key, 0);
      f.write(r.data(), 20);
    }
  }
  std::vector<std::pair<pid_t, int>> children;
  auto t0 = Clock::now();
  for (int id = 0; id < processes; ++id) {
    int p[2];
    if (pipe(p) != 0) std::exit(1);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      // The Worker is a temporary, destroyed at the end of this statement; _exit would not run its
      // destructor.
      Worker(path, journal, id).run(count, p[1]);
      _exit(0);
    }
    // Closed before the next fork, so no later child holds this write end and the read ends if the
    // child dies early.
    close(p[1]);
    children.emplace_back(pid, p[0]);
  }
  Counts total;
  std::vector<float> change_waits, read_waits;
  // Reads the children in order of start. A later one may block on a full pipe until its turn, but
  // its operations are done by then, so its waits are not affected.
  for (auto [pid, fd] : children) {
    Counts c;
    // A child that died before sending its counts adds nothing to the totals, but is still waited
    // for.
    if (receive_all(fd, &c, sizeof c)) {
      std::vector<float> w(static_cast<std::size_t>(c.changes));
      std::vector<float> r(static_cast<std::size_t>(c.reads));
      receive_all(fd, w.data(), w.size() * sizeof(float));
      receive_all(fd, r.data(), r.size() * sizeof(float));
      change_waits.insert(change_waits.end(), w.begin(), w.end());
      read_waits.insert(read_waits.end(), r.begin(), r.end());
      total.operations += c.operations;
      total.busy += c.busy;
      total.locked += c.locked;
      total.other += c.other;
    }
    close(fd);
    waitpid(pid, nullptr, 0);
  }
  // Includes the forks and the transfer of the lists, not just the operations.
  const double seconds =
      std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf(
      "%s, %d processes: %ld operations in %.1f s (%.0f a second); "
      "\"30\": %ld, \"9D\": %ld, other: %ld\n"
      "  change: median %.0f us, 99%% %.0f us, most %.0f ms; "
      "read: median %.0f us, 99%% %.0f us, most %.0f ms\n",
      name, processes, total.operations, seconds, total.operations / seconds,
      total.busy, total.locked, total.other, percentile(change_waits, 0.5),
      percentile(change_waits, 0.99), percentile(change_waits, 1.0) / 1000,
      percentile(read_waits, 0.5), percentile(read_waits, 0.99),
      percentile(read_waits, 1.0) / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  const int processes = argc > 1 ? std::atoi(argv[1]) : 8;
  const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
  std::string folder = argc > 3 ? argv[3]
                       : std::getenv("BLZ_BENCH_DIR")
                           ? std::getenv("BLZ_BENCH_DIR")
                           : "/var/tmp/blz-bench";
  std::filesystem::create_directories(folder);
  run(folder, Journal::kWal, "wal", processes, count);
  run(folder, Journal::kRollback, "rollback", processes, count);
  return 0;
}
