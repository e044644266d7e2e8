// Figures for the import, each beside its peer: the command `blzwahl --dir
// D import FILE` as a user runs it (a child process: wall time and peak
// resident size), against `sqlite3 .import` of the same rows (the import's
// own export) into a table with the same two unique keys; and beside the
// same with the register's rows too (the import writes both, the register
// a part of blz.idd with its two keys, in the same transactions). Runs
// alternate; min and median are printed with the ratio of the medians.
// Editions: December 2022 (shipped, data/), and a
// generated one of 999,999 lines; then the update from September to
// December 2022.
//
// Usage: transfer_bench [--runs N] [--lines N] [--command BLZWAHL]
// (--command: another build of the command, to compare with it.)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "generated_edition.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRatioGoal = 1.3;
constexpr double kPeakGoalMiB = 100;

struct Run {
  double seconds = 0;
  double peak_mib = 0;  // the child's maximum resident set size
  bool ok = false;
};

// Runs `argv` with standard input from `in` and standard output to `out`
// ("" = /dev/null); standard error goes to `err_file`.
Run run_child(const std::vector<std::string>& argv, const std::string& in,
              const std::string& out, const std::string& err_file) {
  Run run;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    auto redirect = [](const std::string& path, int flags, int fd) {
      const int f =
          ::open(path.empty() ? "/dev/null" : path.c_str(), flags, 0644);
      if (f < 0 || ::dup2(f, fd) < 0) ::_exit(127);
      ::close(f);
    };
    redirect(in, O_RDONLY, STDIN_FILENO);
    redirect(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(err_file, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::string temp_folder() {
  char pattern[] = "/tmp/blz-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::lround(p * double(v.size() - 1)))];
}
double median(const std::vector<double>& v) { return percentile(v, 0.5); }
double least(const std::vector<double>& v) { return percentile(v, 0); }

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

class Bench {
 public:
  Bench(std::string command, int runs)
      : command_(std::move(command)), runs_(runs), work_(temp_folder()) {}
  ~Bench() { fs::remove_all(work_); }

  // Imports `edition` (an absolute path) into an empty folder, `runs_` times,
  // alternating with the peer's load of the same rows.
  bool first_import(const char* label, const std::string& edition) {
    const std::string err = work_ + "/err.txt";
    // An untimed first import gives the rows for the peer.
    const std::string folder = work_ + "/rows";
    fs::create_directory(folder);
    if (!import(folder, edition, err).ok) return failed("import", err);
    const std::string csv = work_ + "/rows.csv";
    if (!run_child({command_, "--dir", folder, "export"}, "", csv, err).ok) {
      return failed("export", err);
    }
    // The register's rows as the import wrote them.
    const std::string register_csv = work_ + "/register.csv";
    const std::string dump = work_ + "/dump.sql";
    std::ofstream(dump) << ".mode csv\n.separator ;\nSELECT CAST(pk AS TEXT), "
                           "CAST(ak AS TEXT), CAST(data AS TEXT) FROM "
                           "part_register;\n";
    const bool dumped =
        run_child({"sqlite3", folder + "/blz.idd"}, dump, register_csv, err).ok;
    fs::remove_all(folder);
    if (!dumped) return failed("sqlite3 (the register's rows)", err);
    const std::string script = load_script(csv, "");
    const std::string both = load_script(csv, register_csv);
    const std::string db = work_ + "/peer.db";

    std::vector<double> ours, peers, pairs, peaks;
    for (int run = 0; run < runs_; ++run) {
      for (int turn = 0; turn < 3; ++turn) {
        if ((turn + run) % 3 == 2) {
          fs::remove(db);
          fs::remove(db + "-journal");
          Run r = run_child({"sqlite3", db}, both, "", err);
          if (!r.ok) return failed("sqlite3", err);
          pairs.push_back(r.seconds);
        } else if ((turn + run) % 3 == 0) {
          const std::string into = work_ + "/import";
          fs::create_directory(into);
          Run r = import(into, edition, err);
          fs::remove_all(into);
          if (!r.ok) return failed("import", err);
          ours.push_back(r.seconds);
          peaks.push_back(r.peak_mib);
        } else {
          fs::remove(db);
          fs::remove(db + "-journal");
          Run r = run_child({"sqlite3", db}, script, "", err);
          if (!r.ok) return failed("sqlite3", err);
          peers.push_back(r.seconds);
        }
      }
    }
    fs::remove(db);
    fs::remove(csv);
    fs::remove(register_csv);
    print(label, edition, ours, peers, pairs, peaks);
    return true;
  }

  // The update from `older` to `newer`: wall and peak of the second import.
  bool update(const char* label, const std::string& older,
              const std::string& newer) {
    const std::string err = work_ + "/err.txt";
    std::vector<double> seconds, peaks;
    for (int run = 0; run < runs_; ++run) {
      const std::string folder = work_ + "/update";
      fs::create_directory(folder);
      if (!import(folder, older, err).ok) return failed("import", err);
      Run r = import(folder, newer, err);
      fs::remove_all(folder);
      if (!r.ok) return failed("import", err);
      seconds.push_back(r.seconds);
      peaks.push_back(r.peak_mib);
    }
    std::printf("%s\n", label);
    std::printf("  %-26s min %8.3f s   median %8.3f s\n", "import",
                least(seconds), median(seconds));
    std::printf("  %-26s %8.1f MiB\n", "peak resident", percentile(peaks, 1));
    return true;
  }

  const std::string& work() const { return work_; }

 private:
  Run import(const std::string& folder, const std::string& edition,
             const std::string& err) {
    return run_child({command_, "--dir", folder, "import", edition}, "", "",
                     err);
  }

  // The peer's script: the same rows into a table with the same two unique
  // keys (record number; sort code with key text), in one transaction.
  // The peer's script: the bank rows, and the register's when given.
  std::string load_script(const std::string& csv,
                          const std::string& register_csv) {
    std::string script =
        work_ + (register_csv.empty() ? "/load.sql" : "/load-both.sql");
    std::ofstream f(script);
    f << "CREATE TABLE bank(number TEXT PRIMARY KEY, sort_code TEXT, "
         "key_text TEXT, short_text TEXT, long_text TEXT, extra_text TEXT, "
         "short_code TEXT, UNIQUE(sort_code, key_text));\n"
         ".mode csv\n.separator ;\n.import --skip 1 "
      << csv << " bank\n";
    if (!register_csv.empty()) {
      f << "CREATE TABLE register(id TEXT NOT NULL UNIQUE, key TEXT NOT NULL "
           "PRIMARY KEY, data TEXT) WITHOUT ROWID;\n.import "
        << register_csv << " register\n";
    }
    return script;
  }

  bool failed(const char* what, const std::string& err) {
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    std::fprintf(stderr, "transfer_bench: %s failed:\n%s", what, text.c_str());
    return false;
  }

  void print(const char* label, const std::string& edition,
             const std::vector<double>& ours, const std::vector<double>& peers,
             const std::vector<double>& pairs,
             const std::vector<double>& peaks) {
    std::size_t lines = 0;
    {
      std::ifstream in(edition, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) ++lines;
    }
    const double ratio = median(ours) / median(peers);
    const double peak = percentile(peaks, 1);
    std::printf("%s (%zu lines)\n", label, lines);
    std::printf("  %-26s min %8.3f s   median %8.3f s\n", "blzwahl import",
                least(ours), median(ours));
    std::printf("  %-26s min %8.3f s   median %8.3f s\n", "sqlite3 .import",
                least(peers), median(peers));
    std::printf("  %-26s %8.2fx (min %.2fx)      goal <= %.1fx: %s\n", "ratio",
                ratio, least(ours) / least(peers), kRatioGoal,
                ratio <= kRatioGoal ? "met" : "missed");
    std::printf("  %-26s min %8.3f s   median %8.3f s\n",
                "sqlite3 .import + register", least(pairs), median(pairs));
    std::printf("  %-26s %8.2fx (min %.2fx)\n", "ratio to that",
                median(ours) / median(pairs), least(ours) / least(pairs));
    std::printf("  %-26s %8.1f MiB               goal <= %.0f MiB: %s\n",
                "import peak resident", peak, kPeakGoalMiB,
                peak <= kPeakGoalMiB ? "met" : "missed");
    // The same as lines of the benchmarks' summary (scripts/bench.sh).
    const std::string size = std::to_string(lines) + " lines";
    std::printf("TARGET %-44s %.2fx (%.2f vs %.2f s) (target <= %.1fx): %s\n",
                ("import vs sqlite3 .import, " + size).c_str(), ratio,
                median(ours), median(peers), kRatioGoal,
                ratio <= kRatioGoal ? "met" : "missed");
    std::printf("TARGET %-44s %.1f MiB (target <= %.0f MiB): %s\n",
                ("import peak resident, " + size).c_str(), peak, kPeakGoalMiB,
                peak <= kPeakGoalMiB ? "met" : "missed");
    std::fflush(stdout);
  }

  std::string command_;
  int runs_;
  std::string work_;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::size_t lines = 999999;
  std::string command = BLZ_BENCH_COMMAND;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--command" && i + 1 < argc) {
      command = argv[++i];
    } else if (a == "--lines" && i + 1 < argc) {
      lines = static_cast<std::size_t>(std::atol(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: transfer_bench [--runs N] [--lines N] "
                   "[--command BLZWAHL]\n");
      return 2;
    }
  }
  const std::string september = BLZ_SEPTEMBER_2022_EDITION;
  const std::string december = BLZ_DECEMBER_2022_EDITION;

  Bench bench(command, runs);
  std::printf("Import figures: min / median of %d interleaved runs (load %s)\n",
              runs, load_average().c_str());
  if (!bench.first_import("December 2022 edition", december)) return 1;
  const std::string generated = bench.work() + "/generated.txt";
  blz::bench::write_generated_edition(generated, lines);
  if (!bench.first_import("Generated edition", generated)) return 1;
  fs::remove(generated);
  if (!bench.update("Update September -> December 2022", september,
                    december)) {
    return 1;
  }
  return 0;
}
