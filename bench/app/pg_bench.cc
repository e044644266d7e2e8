// The directory in a PostgreSQL database, beside the server's own queries
// in the same run, over the unix socket and over TCP loopback:
//
//   page fill      start + 10 read next through the indexed file, against
//                  SELECT ... WHERE search_key >= $1 ORDER BY search_key
//                  LIMIT 10 on a plain table of the same rows
//   Page Down      key to screen of the command in a pseudo-terminal, on the
//                  database and on the same directory as an SQLite file
//   *KOELN*        a search through the whole directory (KOELN only in its
//                  last tenth), find_next with the wild-card comparison
//                  deciding, against SELECT ... WHERE search_key LIKE
//                  '%KOELN%' ORDER BY search_key LIMIT 1
//   find           `blzwahl find '*KOELN*'` as a whole process (every match
//                  listed), against psql asking for the same rows
//   import         blzwahl import of the December 2022 edition into an
//                  empty database, against psql's \copy of the same rows
//                  into a table with the same keys (and of those with the
//                  import register's rows, which the import writes too)
//
// The server is a throwaway cluster of its own (tests/support/pg_cluster.sh)
// under $BLZ_BENCH_DIR (default /var/tmp/blz-bench-app), kept with its data
// between runs and stopped at the end. It runs without fsync, as the tests'
// server does: commits cost what the protocol and the server's work cost,
// not the disk.
//
// Usage: pg_bench [banks] [edition]   default 1000000 banks and the
//                                     December 2022 edition (data/)
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "directory/bankfile/bank_file.h"
#include "figures.h"
#include "platform/isam/indexed_file.h"
#include "pty_session.h"
#include "vgstar/vgstar_compare.h"

namespace {

using namespace blz;
using namespace blz::bench;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void die(const std::string& why) {
  std::fprintf(stderr, "pg_bench: %s\n", why.c_str());
  std::exit(1);
}

// The cluster's place, as pg_cluster.sh writes it.
struct Cluster {
  std::string folder, port, socket, admin, bin;

  std::string conninfo(const std::string& db, bool tcp) const {
    return "host=" + (tcp ? std::string("127.0.0.1") : socket) +
           " port=" + port + " user=" + admin + " dbname=" + db;
  }
};

Cluster start_cluster(const std::string& folder) {
  const std::string script = BLZ_PG_CLUSTER;
  Cluster c;
  c.folder = folder;
  auto read_env = [&] {
    std::ifstream in(folder + "/env");
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
      if (k == "PG_PORT") c.port = v;
      if (k == "PG_SOCKET") c.socket = v;
      if (k == "PG_ADMIN") c.admin = v;
      if (k == "PG_BIN") c.bin = v;
    }
    return !c.port.empty();
  };
  // A cluster left from an earlier run keeps its data: started again.
  if (read_env() && std::filesystem::exists(folder + "/data") &&
      std::system((script + " restart " + folder + " 2>/dev/null").c_str()) ==
          0) {
    return c;
  }
  if (std::system((script + " start " + folder).c_str()) != 0) {
    die("the server did not start");
  }
  read_env();
  // Room for a million records in the server's cache (the figures come
  // out all the same without it, only slower).
  [[maybe_unused]] const int tuned = std::system(
      (c.bin + "/psql -X -q -h " + c.socket + " -p " + c.port + " -U " +
       c.admin +
       " -d postgres -c \"ALTER SYSTEM SET shared_buffers = "
       "'1GB'\" && " +
       script + " halt " + folder + " && " + script + " restart " + folder)
          .c_str());
  return c;
}

class Connection {
 public:
  explicit Connection(const std::string& conninfo)
      : c_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) die(PQerrorMessage(c_));
    PQsetNoticeProcessor(
        c_, [](void*, const char*) {}, nullptr);
  }
  ~Connection() { PQfinish(c_); }
  // Runs SQL; dies when it fails.
  PGresult* run(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN)
      die(sql + ": " + PQresultErrorMessage(r));
    return r;
  }
  std::string value(const std::string& sql) {
    PGresult* r = run(sql);
    std::string v = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
  }
  PGconn* raw() { return c_; }

 private:
  PGconn* c_;
};

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\\\x";
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The database "banks_<n>" holding the directory of n banks (from the
// SQLite file of the other benchmarks), and the plain table bench_banks of
// the same rows for the server's own queries.
std::string ensure_database(const Cluster& c, long n) {
  const std::string db = "banks_" + std::to_string(n);
  Connection admin(c.conninfo("postgres", false));
  if (admin.value("SELECT count(*) FROM pg_database WHERE datname = '" + db +
                  "'") == "1") {
    Connection probe(c.conninfo(db, false));
    if (probe.value("SELECT count(*) FROM bench_banks") == std::to_string(n))
      return db;
    PQclear(admin.run("DROP DATABASE " + db + " WITH (FORCE)"));
  }
  PQclear(admin.run("CREATE DATABASE " + db));
  const std::string folder = ensure_directory(bench_base_folder(), n);
  std::printf("loading %ld banks into %s ...\n", n, db.c_str());
  const auto t = Clock::now();
  {
    isam::IndexedFile made("blz.idd", directory::bank_file_description(),
                           isam::Store{c.conninfo(db, false)});
    if (made.open_or_create() != isam::kOk)
      die("no table: " + made.failure_text());
  }
  Connection conn(c.conninfo(db, false));
  const std::string id =
      conn.value("SELECT id FROM blz_isam_files WHERE name = 'blz.idd'");
  const std::string table = "blz_isam_records_" + id;
  PQclear(conn.run("COPY " + table + " (pk, ak, data) FROM STDIN"));
  isam::IndexedFile from(folder + "/blz.idd",
                         directory::bank_file_description());
  if (from.open(isam::OpenMode::kInput) != isam::kOk) die("no SQLite file");
  std::string r(directory::kBankRecordLength, '\0');
  from.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual, r.data());
  std::string rows;
  while (from.read_next(r.data()) == isam::kOk) {
    rows += hex(r.substr(0, 8)) + "\t" + hex(r.substr(8, 37)) + "\t" + hex(r) +
            "\n";
    if (rows.size() > (1 << 20)) {
      PQputCopyData(conn.raw(), rows.data(), static_cast<int>(rows.size()));
      rows.clear();
    }
  }
  PQputCopyData(conn.raw(), rows.data(), static_cast<int>(rows.size()));
  PQputCopyEnd(conn.raw(), nullptr);
  PQclear(PQgetResult(conn.raw()));
  PQclear(conn.run(
      "CREATE TABLE bench_banks (record_number text PRIMARY KEY, "
      "search_key text COLLATE \"C\" NOT NULL UNIQUE, data bytea NOT NULL)"));
  PQclear(
      conn.run("INSERT INTO bench_banks SELECT convert_from(pk, "
               "'LATIN1'), convert_from(ak, 'LATIN1'), data FROM " +
               table));
  PQclear(conn.run("VACUUM ANALYZE"));
  std::printf("  loaded in %.1f s\n", ms_since(t) / 1000);
  return db;
}

// The search keys of some banks spread over the directory.
std::vector<std::string> sample_keys(Connection& conn, int count) {
  std::vector<std::string> keys;
  PGresult* r = conn.run(
      "SELECT search_key FROM bench_banks TABLESAMPLE SYSTEM (1) LIMIT " +
      std::to_string(count));
  for (int i = 0; i < PQntuples(r); ++i) keys.push_back(PQgetvalue(r, i, 0));
  PQclear(r);
  return keys;
}

struct Pair {
  double ours, theirs;
};

void print_pair(const char* what, const char* unit, Pair p, double goal) {
  const double ratio = p.ours / p.theirs;
  std::printf("  %-34s %9.3f %s   server's query %9.3f %s   %5.2fx", what,
              p.ours, unit, p.theirs, unit, ratio);
  if (goal > 0)
    std::printf("  (goal <= %.0fx: %s)", goal,
                ratio <= goal ? "met" : "missed");
  std::printf("\n");
}

// Page fill: start + 10 read next, beside the server's own 10 rows.
Pair page_fill(const std::string& conninfo,
               const std::vector<std::string>& keys) {
  isam::IndexedFile f("blz.idd", directory::bank_file_description(),
                      isam::Store{conninfo});
  if (f.open(isam::OpenMode::kInputOutput) != isam::kOk) die(f.failure_text());
  Connection conn(conninfo);
  PQclear(PQprepare(conn.raw(), "page",
                    "SELECT data FROM bench_banks WHERE search_key >= $1 "
                    "ORDER BY search_key LIMIT 10",
                    1, nullptr));
  std::vector<double> ours, theirs;
  std::string r(directory::kBankRecordLength, ' ');
  for (int round = 0; round < 3; ++round) {
    for (const std::string& k : keys) {
      r.replace(8, 37, k.substr(0, 37));
      auto t = Clock::now();
      f.start(isam::KeyRef::kAlternate, isam::StartOp::kGreaterOrEqual,
              r.data());
      for (int i = 0; i < 10; ++i) f.read_next(r.data());
      ours.push_back(ms_since(t) * 1000);
      const char* v[] = {k.c_str()};
      t = Clock::now();
      PGresult* res =
          PQexecPrepared(conn.raw(), "page", 1, v, nullptr, nullptr, 1);
      PQclear(res);
      theirs.push_back(ms_since(t) * 1000);
    }
  }
  return {median(ours), median(theirs)};
}

// The whole-directory search for *KOELN*, as the list's search makes it:
// the wild-card comparison decides, the server pre-filters.
Pair koeln_search(const std::string& conninfo, int rounds, int* progress_calls,
                  double* longest_gap_ms) {
  isam::IndexedFile f("blz.idd", directory::bank_file_description(),
                      isam::Store{conninfo});
  if (f.open(isam::OpenMode::kInputOutput) != isam::kOk) die(f.failure_text());
  Connection conn(conninfo);
  char pattern[20];
  std::snprintf(pattern, sizeof pattern, "%-19s", "*KOELN*");
  pattern[19] = ' ';
  isam::RecordFilter filter;
  filter.accept = [&](std::string_view record) {
    char text[80];
    std::fill(text, text + 80, ' ');
    std::copy_n(record.data() + 8, 37, text);
    return vgstar::vgstar_compare(pattern, text) == 'J';
  };
  filter.any_of = {{isam::Contained{8, 37, "KOELN", nullptr}}};
  auto last_progress = Clock::now();
  filter.progress = [&] {
    ++*progress_calls;
    *longest_gap_ms = std::max(*longest_gap_ms, ms_since(last_progress));
    last_progress = Clock::now();
  };
  std::vector<double> ours, theirs;
  std::string r(directory::kBankRecordLength, '\0');
  for (int round = 0; round < rounds; ++round) {
    auto t = Clock::now();
    last_progress = t;
    r.assign(directory::kBankRecordLength, '\0');
    f.start(isam::KeyRef::kAlternate, isam::StartOp::kGreaterOrEqual, r.data());
    if (f.find_next(filter, r.data()) != isam::kOk) die("KOELN not found");
    *longest_gap_ms = std::max(*longest_gap_ms, ms_since(last_progress));
    ours.push_back(ms_since(t));
    t = Clock::now();
    PQclear(
        conn.run("SELECT data FROM bench_banks WHERE search_key LIKE "
                 "'%KOELN%' ORDER BY search_key LIMIT 1"));
    theirs.push_back(ms_since(t));
  }
  return {median(ours), median(theirs)};
}

// Page Down key to screen in the command, on a store given by its
// arguments.
std::vector<double> page_down(const std::vector<std::string>& args,
                              const std::string& folder, int presses) {
  PtySession s(BLZ_BENCH_COMMAND, args, folder);
  s.drawn(s.started(), 300);
  std::vector<double> us;
  for (int i = 0; i < presses; ++i) {
    // Down twice, up once: always a page that was not shown just before.
    const char* key = i % 3 == 2 ? "\x1b[5~" : "\x1b[6~";
    auto t = s.send(key);
    auto last = s.drawn(t, 40);
    us.push_back(std::chrono::duration<double, std::micro>(last - t).count());
  }
  s.send("\x1b");
  s.finish();
  return us;
}

// Seconds of a command run in a shell, from fork to exit.
double timed(const std::string& command) {
  const auto t = Clock::now();
  if (std::system(command.c_str()) != 0) die("failed: " + command);
  return ms_since(t) / 1000;
}

// The rows of the table `table` in COPY's text form, into `path`.
void copy_out(Connection& db, const std::string& table,
              const std::string& path) {
  PGresult* r = PQexec(db.raw(), ("COPY " + table + " TO STDOUT").c_str());
  if (PQresultStatus(r) != PGRES_COPY_OUT) die("no COPY of " + table);
  PQclear(r);
  std::ofstream out(path, std::ios::binary);
  char* line = nullptr;
  for (int n; (n = PQgetCopyData(db.raw(), &line, 0)) > 0;) {
    out.write(line, n);
    PQfreemem(line);
  }
  PQclear(PQgetResult(db.raw()));
}

// `blzwahl find '*KOELN*'` as a user runs it, the whole process, beside
// psql asking the server for the same banks (every key holding KOELN, in
// key order), interleaved, medians of `rounds`.
Pair find_process(const Cluster& c, const std::string& conninfo, int rounds) {
  std::string table;
  {
    Connection db(conninfo);
    table = "blz_isam_records_" +
            db.value("SELECT id FROM blz_isam_files WHERE name = 'blz.idd'");
  }
  const std::string ours = "'" BLZ_BENCH_COMMAND "' --database '" + conninfo +
                           "' find '*KOELN*' >/dev/null";
  const std::string theirs =
      c.bin + "/psql -X -q '" + conninfo + "' -c \"SELECT data FROM " + table +
      " WHERE position('\\\\x4b4f454c4e'::bytea in ak) > 0 ORDER BY ak\"" +
      " >/dev/null";
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      a.push_back(timed(ours) * 1000);
      b.push_back(timed(theirs) * 1000);
    } else {
      b.push_back(timed(theirs) * 1000);
      a.push_back(timed(ours) * 1000);
    }
  }
  return {median(a), median(b)};
}

struct ImportFigures {
  double ours = 0, bank_rows = 0, all_rows = 0;
};

// The import into an empty database, beside psql's \copy of the bank
// records it wrote into a table of the same keys, and of those and the
// import register's entries it wrote besides.
ImportFigures import_figures(const Cluster& c, const std::string& edition,
                             bool tcp) {
  Connection admin(c.conninfo("postgres", false));
  const std::string work = c.folder + "/import-work";
  std::filesystem::create_directories(work);
  std::vector<double> ours, bank_rows, all_rows;
  const std::string banks = work + "/banks.txt";
  const std::string entries = work + "/register.txt";
  auto fresh = [&](const char* db) {
    PQclear(admin.run(std::string("DROP DATABASE IF EXISTS ") + db +
                      " WITH (FORCE)"));
    PQclear(admin.run(std::string("CREATE DATABASE ") + db));
    Connection conn(c.conninfo(db, false));
    PQclear(
        conn.run("CREATE TABLE banks (pk bytea PRIMARY KEY, ak bytea "
                 "UNIQUE, data bytea NOT NULL); CREATE TABLE register "
                 "(pk bytea PRIMARY KEY, ak bytea UNIQUE, data bytea NOT "
                 "NULL)"));
  };
  auto copy_in = [&](const char* db, bool both) {
    std::string cmd = c.bin + "/psql -X -q '" + c.conninfo(db, tcp) +
                      "' -c \"\\copy banks FROM '" + banks + "'\"";
    if (both) cmd += " -c \"\\copy register FROM '" + entries + "'\"";
    return timed(cmd);
  };
  for (int round = 0; round < 3; ++round) {
    PQclear(admin.run("DROP DATABASE IF EXISTS import_run WITH (FORCE)"));
    PQclear(admin.run("CREATE DATABASE import_run"));
    const std::string conninfo = c.conninfo("import_run", tcp);
    ours.push_back(
        timed("cd '" + work + "' && '" BLZ_BENCH_COMMAND "' --database '" +
              conninfo + "' import '" + edition + "' >/dev/null 2>&1"));
    if (round == 0) {
      Connection db(conninfo);
      const std::string bank_id =
          db.value("SELECT id FROM blz_isam_files WHERE name = 'blz.idd'");
      const std::string register_id =
          db.value("SELECT id FROM blz_isam_files WHERE name = "
                   "'blz.idd#register'");
      copy_out(db, "blz_isam_records_" + bank_id + " (pk, ak, data)", banks);
      copy_out(db, "blz_isam_records_" + register_id + " (pk, ak, data)",
               entries);
    }
    fresh("copy_run");
    bank_rows.push_back(copy_in("copy_run", false));
    fresh("copy_run");
    all_rows.push_back(copy_in("copy_run", true));
  }
  return {median(ours), median(bank_rows), median(all_rows)};
}

}  // namespace

int main(int argc, char** argv) {
  const long banks = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string edition = argc > 2 ? argv[2]
                                       : BLZ_DECEMBER_2022_EDITION;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string base = bench_base_folder();
  std::filesystem::create_directories(base);
  const Cluster cluster = start_cluster(base + "/pg");
  const std::string db = ensure_database(cluster, banks);
  std::vector<std::string> keys;
  {
    Connection conn(cluster.conninfo(db, false));
    keys = sample_keys(conn, 200);
  }
  const std::string sqlite_folder = ensure_directory(base, banks);
  const std::string work = cluster.folder + "/pty-work";
  std::filesystem::create_directories(work);

  std::printf("\n%ld banks (load average %s)\n", banks, load_average().c_str());
  for (bool tcp : {false, true}) {
    const std::string conninfo = cluster.conninfo(db, tcp);
    std::printf("\n%s\n", tcp ? "TCP loopback (127.0.0.1)" : "unix socket");
    print_pair("page fill (start + 10 reads)", "us", page_fill(conninfo, keys),
               0);
    int calls = 0;
    double gap = 0;
    print_pair("*KOELN* through the whole list", "ms",
               koeln_search(conninfo, 5, &calls, &gap), 2);
    std::printf("  %-34s %d calls, longest gap %.1f ms\n", "  search progress",
                calls, gap);
    const Pair find = find_process(cluster, conninfo, 15);
    print_pair("find '*KOELN*', whole process", "ms", find, 0);
    {
      const double ratio = find.ours / find.theirs;
      char figure[64];
      std::snprintf(figure, sizeof figure, "%.2fx (%.1f vs %.1f ms)", ratio,
                    find.ours, find.theirs);
      target_line(
          (std::string("find *KOELN* vs psql, ") + std::to_string(banks) +
           " banks, " + (tcp ? "TCP" : "socket"))
              .c_str(),
          figure, "<= 1.3x", ratio <= 1.3);
    }
    const std::vector<double> down =
        page_down({"--database", conninfo}, work, 150);
    const std::vector<double> file =
        page_down({"--dir", sqlite_folder}, work, 150);
    std::printf("  %-34s %9.3f ms   SQLite file    %9.3f ms   %5.2fx\n",
                "Page Down key to screen", median(down) / 1000,
                median(file) / 1000, median(down) / median(file));
    if (std::filesystem::exists(edition)) {
      const ImportFigures f = import_figures(cluster, edition, tcp);
      print_pair("import of the edition", "s", {f.ours, f.bank_rows}, 2);
      print_pair("  with its register's rows too", "s", {f.ours, f.all_rows},
                 2);
    }
  }
  [[maybe_unused]] const int halted = std::system(
      (std::string(BLZ_PG_CLUSTER) + " halt " + cluster.folder).c_str());
  return 0;
}
