// The search, key to screen, beside the sqlite3 command asked the same.
//
// The blzwahl command runs on a pseudo-terminal (80 x 25, xterm-256color)
// under the real forms library, as a user runs it. One figure is the time
// from writing Enter in the search form to the last byte of the list that
// shows the bank found, less the 5/100 s pause with which the masks are
// redrawn after the form goes. Its peer is the whole sqlite3 process (start,
// query, end) on a table built from the same directory's export. The two
// are run interleaved, turn about which goes first; each row gives min /
// median of the rounds and the ratio of the medians.
//
//   *KOELN*  the wild-card search; KOELN occurs only in the last tenth of
//            the keys. Peer: GLOB '*KOELN*' on the key-text column.
//   name     "Raiffeisenbank Köln" (a part of the short or the long text,
//            folded). Peer: LIKE '%RAIFFEISENBANK KOELN%' on the same two
//            columns (SQLite's LIKE folds ASCII only, so it is given the
//            folded text).
//   BIC      "RAIFDEKL" (also RAIFDEKLXXX). Peer: LIKE 'RAIFDEKL%' on the
//            BIC column.
// All three find the first Raiffeisenbank in Köln, nine tenths into the file.
// And the command `blzwahl find RAIFDEKL`, which prints every office of
// the BIC (2381 at 1M banks), as a whole process beside sqlite3 printing
// the same rows (LIKE 'RAIFDEKL%' on the BIC column, no LIMIT); the two
// outputs' lines are counted once and must agree.
// Beside them, the floor: the search form closed with F2, the same redraw
// (and its pause, which lasts 5 to 6 hundredths, as the clock ticks) without
// any reading; and the limit of any scan: memmem for KOELN over the export,
// whose ratio to *KOELN* is printed as a line of its own.
//
// Usage: search_bench [--command BLZWAHL] [--rounds N] [banks ...]
//        default 15000, 1000000 and 4000000 banks; 9 rounds
// The files are kept under $BLZ_BENCH_DIR or /var/tmp/blz-bench-app (the
// 4M directory takes about 1 GB, its export and peer table as much again).
// --command measures another build of the command (an older one, say);
// a search it cannot do shows as "no answer".
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_directory.h"
#include "figures.h"
#include "pty_session.h"

extern char** environ;

namespace {

using namespace blz::bench;
using Clock = PtySession::Clock;

constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kF2 = "\x1bOQ";
constexpr const char* kHome = "\x1bOH";
constexpr const char* kEsc = "\x1b";
// The masks are redrawn with this pause once the search form goes.
constexpr double kRedrawPauseMs = 50;
// Quiet after the list that answers a key: it waits for the next one.
constexpr int kQuietMs = 60;
// What the list shows once it stands at the bank found; what it shows at
// its start, under the search form; what a search without a match says.
constexpr const char* kFoundText = "KOELN";
constexpr const char* kListText = "SPARKASSE";
constexpr const char* kNoMatchText = "Nicht gefunden";

struct Search {
  const char* label;
  const char* entry;  // typed into the search form (UTF-8)
  const char* peer_sql;
};
const Search kSearches[] = {
    {"*KOELN*", "*KOELN*",
     "SELECT * FROM banks WHERE Suchbegriff GLOB '*KOELN*' LIMIT 1;"},
    {"name", "Raiffeisenbank K\xc3\xb6ln",
     "SELECT * FROM banks WHERE Kurzbezeichnung LIKE '%RAIFFEISENBANK KOELN%' "
     "OR Bezeichnung LIKE '%RAIFFEISENBANK KOELN%' LIMIT 1;"},
    {"BIC", "RAIFDEKL",
     "SELECT * FROM banks WHERE Zusatz LIKE 'RAIFDEKL%' LIMIT 1;"},
};

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Writes `key` and times it to the last byte of the list once `shown` is
// on the screen: less the redraw pause, or negative when the list never
// showed it (a message came instead, or 20 s passed). Then Home.
double key_to_list(PtySession& s, const char* key, const char* shown) {
  const std::size_t from = s.output().size();
  const Clock::time_point sent = s.send(key);
  Clock::time_point last = sent;
  const auto limit = sent + std::chrono::seconds(20);
  // Read on (the indicator's turns may be further apart than the quiet)
  // until the list shows `shown`, or a message instead; the rest of that
  // screen follows before the next quiet.
  auto read_quiet = [&] {
    const Clock::time_point now = Clock::now();
    const Clock::time_point t = s.drawn(now, kQuietMs);
    if (t != now) last = t;
  };
  auto seen = [&](const char* text) {
    return s.output().find(text, from) != std::string::npos;
  };
  while (!seen(shown) && !seen(kNoMatchText) && Clock::now() < limit)
    read_quiet();
  const bool found = seen(shown);
  read_quiet();
  if (!found) s.drawn(s.send("\r"), kQuietMs);  // away with the message
  s.drawn(s.send(kHome), kQuietMs);
  return found ? ms(last - sent) - kRedrawPauseMs : -1;
}

// The search in the running program: F9, the entry, then Enter timed.
double search_in(PtySession& s, const Search& q) {
  s.drawn(s.send(kF9), kQuietMs);
  s.drawn(s.send(q.entry), kQuietMs);
  return key_to_list(s, "\r", kFoundText);
}

// The floor of every search figure: the search form closed with F2 (any
// key but Enter and Tab closes it; Esc would wait for the rest of an
// escape sequence first), which redraws the list with the same pause and
// reads nothing.
double close_form(PtySession& s) {
  s.drawn(s.send(kF9), kQuietMs);
  return key_to_list(s, kF2, kListText);
}

// The whole process `args` (looked up on PATH), from its start to its end,
// its output into `output` (thrown away by default).
double whole_process(const std::vector<std::string>& args,
                     const char* output = "/dev/null") {
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, output, O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const Clock::time_point t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "%s not found (scripts/deps.sh installs sqlite3)\n",
                 argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double d = ms(Clock::now() - t0);
  posix_spawn_file_actions_destroy(&io);
  return d;
}

// The whole sqlite3 process for `sql` on `db`, its output thrown away.
double peer(const std::string& db, const char* sql) {
  return whole_process({"sqlite3", db, sql});
}

// The lines a file holds (-1 when it cannot be read).
long lines_in(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  long n = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
  std::fclose(f);
  return n;
}

// The limit of any scan of the directory's bytes: memmem for KOELN over the
// export (in key order, so the first KOELN lies where the search finds its
// bank), read from the page cache in 1 MiB pieces, from the open to the
// first hit.
double memmem_over(const std::string& csv) {
  constexpr std::size_t kPiece = 1 << 20;
  constexpr std::string_view kWanted = "KOELN";
  static std::vector<char> buffer(kPiece + kWanted.size());
  const Clock::time_point t0 = Clock::now();
  const int fd = ::open(csv.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t kept = 0;  // the end of the piece before, for a hit across
  bool found = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + kept, kPiece);
    if (n <= 0) break;
    const std::size_t size = kept + static_cast<std::size_t>(n);
    if (memmem(buffer.data(), size, kWanted.data(), kWanted.size())) {
      found = true;
      break;
    }
    kept = std::min(size, kWanted.size() - 1);
    std::memmove(buffer.data(), buffer.data() + size - kept, kept);
  }
  ::close(fd);
  const double d = ms(Clock::now() - t0);
  return found ? d : -1;
}

struct Row {
  std::vector<double> ours, theirs;
  bool answered = true;
};

// `blzwahl find RAIFDEKL` (every office of the BIC, one line each) beside
// sqlite3 printing the same rows: both whole processes, interleaved, after
// one run of each whose lines are counted (they must agree).
constexpr const char* kFindEntry = "RAIFDEKL";
constexpr const char* kFindPeerSql =
    "SELECT * FROM banks WHERE Zusatz LIKE 'RAIFDEKL%';";

struct FindRow {
  Row row;
  long our_lines = -1, their_lines = -1;
};

FindRow find_command(const std::string& command, const std::string& folder,
                     const std::string& db, int rounds) {
  const std::vector<std::string> ours = {command, "--dir", folder, "find",
                                         kFindEntry};
  const std::vector<std::string> theirs = {"sqlite3", db, kFindPeerSql};
  FindRow f;
  char out[] = "/tmp/blz-find-bench.XXXXXX";
  const int fd = mkstemp(out);
  if (fd >= 0) {
    ::close(fd);
    whole_process(ours, out);
    f.our_lines = lines_in(out);
    whole_process(theirs, out);
    f.their_lines = lines_in(out);
    ::unlink(out);
  }
  f.row.answered = f.our_lines > 0 && f.our_lines == f.their_lines;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      f.row.ours.push_back(whole_process(ours));
      f.row.theirs.push_back(whole_process(theirs));
    } else {
      f.row.theirs.push_back(whole_process(theirs));
      f.row.ours.push_back(whole_process(ours));
    }
  }
  return f;
}

std::string min_median(const std::vector<double>& v) {
  char out[48];
  std::snprintf(out, sizeof out, "%7.1f / %7.1f", percentile(v, 0), median(v));
  return out;
}

void run(const std::string& command, long banks, int rounds) {
  const std::string folder = ensure_directory(bench_base_folder(), banks);
  const std::string csv = export_of(folder, command);
  const std::string db = peer_database(folder, csv);
  PtySession s(command, {"--dir", folder}, folder);
  s.drawn(s.started(), 300);

  std::vector<double> floor;
  close_form(s);
  for (int r = 0; r < rounds; ++r) floor.push_back(close_form(s));
  std::vector<Row> rows(std::size(kSearches));
  std::vector<double> limit;  // memmem over the export
  for (std::size_t k = 0; k < std::size(kSearches); ++k) {
    const Search& q = kSearches[k];
    // Once each, not counted: the files into the page cache.
    search_in(s, q);
    peer(db, q.peer_sql);
    for (int r = 0; r < rounds; ++r) {
      double a, b;
      if (r % 2 == 0) {
        a = search_in(s, q);
        b = peer(db, q.peer_sql);
      } else {
        b = peer(db, q.peer_sql);
        a = search_in(s, q);
      }
      if (a < 0) rows[k].answered = false;
      rows[k].ours.push_back(a);
      rows[k].theirs.push_back(b);
      if (k == 0) limit.push_back(memmem_over(csv));  // interleaved too
    }
  }
  const ProcessMemory m = s.memory();
  s.send(kEsc);
  const long peak = s.finish();
  // The command, with rounds enough for a steady median (a run is short).
  const FindRow found = find_command(command, folder, db, 3 * rounds);

  std::printf(
      "\n%ld banks, %d rounds each (load average %s)\n"
      "  %-8s | %-19s | %-19s | %s\n",
      banks, rounds, load_average().c_str(), "search", "blzwahl ms min/med",
      "sqlite3 ms min/med", "ratio (median)");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    if (!row.answered) {
      std::printf("  %-8s | %-19s | %s |\n", kSearches[k].label, "no answer",
                  min_median(row.theirs).c_str());
      continue;
    }
    std::printf("  %-8s | %s | %s | %.2fx\n", kSearches[k].label,
                min_median(row.ours).c_str(), min_median(row.theirs).c_str(),
                median(row.ours) / median(row.theirs));
  }
  std::printf(
      "  %-8s | %s | (the search form closed with F2: the redraw alone)\n",
      "F2", min_median(floor).c_str());
  std::printf("  %-8s | %s | (memmem KOELN over the export: the limit)\n",
              "memmem", min_median(limit).c_str());
  std::printf(
      "  blzwahl resident: %ld kB at the end (anon %ld, file %ld), peak %ld "
      "kB\n",
      m.rss_kb, m.anon_kb, m.file_kb, peak);
  std::printf(
      "  find %s, whole process, %zu rounds: %s ms | sqlite3 LIKE %s ms | "
      "%.2fx (%ld and %ld lines)\n",
      kFindEntry, found.row.ours.size(), min_median(found.row.ours).c_str(),
      min_median(found.row.theirs).c_str(),
      median(found.row.ours) / median(found.row.theirs), found.our_lines,
      found.their_lines);

  const std::string n = std::to_string(banks);
  auto target_of = [&](const Row& row, const std::string& label, double goal) {
    char figure[64];
    const double ratio =
        row.answered ? median(row.ours) / median(row.theirs) : -1;
    std::snprintf(figure, sizeof figure, "%.2fx (%.1f vs %.1f ms)", ratio,
                  median(row.ours), median(row.theirs));
    char goal_text[16];
    std::snprintf(goal_text, sizeof goal_text, "<= %.1fx", goal);
    target_line(label.c_str(), row.answered ? figure : "no answer", goal_text,
                row.answered && ratio <= goal);
  };
  auto target = [&](std::size_t k, const std::string& label, double goal) {
    target_of(rows[k], label, goal);
  };
  // The goal holds for the large directories: at 15,000 banks both sides
  // take a few milliseconds, and what the figure shows there is the cost
  // of a process and a screen, not of the search.
  if (banks >= 1000000) {
    target(0, "*KOELN* vs sqlite3 GLOB, " + n + " banks", 1.0);
  } else if (rows[0].answered) {
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.2fx (%.1f vs %.1f ms)",
                  median(rows[0].ours) / median(rows[0].theirs),
                  median(rows[0].ours), median(rows[0].theirs));
    limit_line(("*KOELN* vs sqlite3 GLOB, " + n + " banks").c_str(), figure,
               "the goal is set at 1M and 4M banks");
  }
  if (rows[0].answered && median(limit) > 0) {
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.2fx (%.1f vs %.1f ms)",
                  median(rows[0].ours) / median(limit), median(rows[0].ours),
                  median(limit));
    limit_line(("*KOELN* vs memmem on the export, " + n + " banks").c_str(),
               figure, "the limit of a scan of the same bytes; no target");
  }
  if (banks == 1000000) {
    target(1, "name vs sqlite3 LIKE, " + n + " banks", 2.0);
    target(2, "BIC vs sqlite3 LIKE, " + n + " banks", 1.2);
    target_of(found.row, "find BIC vs sqlite3 LIKE, " + n + " banks", 1.2);
  }
  target_line(("peak resident, " + n + " banks").c_str(),
              std::to_string(peak / 1024) + " MB", "<= 16 MB",
              peak >= 0 && peak <= 16 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = BLZ_BENCH_COMMAND;
  int rounds = 9;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--command" && i + 1 < argc) {
      // The program runs in the directory's folder: a relative name would
      // not be found there.
      char* real = realpath(argv[++i], nullptr);
      if (real == nullptr) {
        std::fprintf(stderr, "search_bench: no command %s\n", argv[i]);
        return 2;
      }
      command = real;
      std::free(real);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      sizes.push_back(std::atol(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {15000, 1000000, 4000000};
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf(
      "search key to screen (blzwahl %s, less the 5/100 s redraw pause) "
      "beside the whole sqlite3 process; %u cores\n",
      command.c_str(), std::thread::hardware_concurrency());
  for (long n : sizes) run(command, n, rounds);
  return 0;
}
