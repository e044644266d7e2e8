// What only the PostgreSQL engine has: a foreign table of our name, logins
// the server refuses or cannot take, a connection string with a password, a
// server that goes away while a file is open, nothing written beside the
// path, and the server's pre-filtering of a search, which must answer
// exactly as the SQLite engine does.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

using testing::EngineKind;
using testing::record;
using testing::ScratchDir;
using testing::small_description;
using testing::status;
using testing::TestStore;

class PgEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string p = pg.problem();
    if (p == "skip") GTEST_SKIP() << "no PostgreSQL test server";
    ASSERT_EQ(p, "");
  }
  const blz::testing::TestDatabase& db() const { return pg.database(); }
  // This test's database as `user` over TCP, with more options.
  std::string conninfo_as(const std::string& user,
                          const std::string& more = "") const {
    return db().cluster().conninfo(db().name(), true, user) + " " + more;
  }

  TestStore pg{EngineKind::kPostgres};
  ScratchDir dir;
  std::string path = dir.file("t.idd");
};

TEST_F(PgEngineTest, ForeignTableOfOurNameIsNotOurFile) {
  ASSERT_EQ(db().exec("CREATE TABLE blz_isam_files (x int); "
                      "INSERT INTO blz_isam_files VALUES (7)"),
            "");
  IndexedFile f(path, small_description(), pg.store());
  for (auto mode :
       {OpenMode::kInput, OpenMode::kInputOutput, OpenMode::kOutput}) {
    EXPECT_EQ(f.open(mode).str(), "9A") << static_cast<int>(mode);
    EXPECT_NE(f.failure_text(), "");
  }
  EXPECT_EQ(f.open_or_create().str(), "9A");
  EXPECT_EQ(db().exec("DO $$ BEGIN IF (SELECT count(*) FROM blz_isam_files "
                      "WHERE x = 7) <> 1 THEN RAISE 'changed'; END IF; END $$"),
            "");
}

// A file whose catalog row carries another version of the layout is not
// ours either (until output makes it anew).
TEST_F(PgEngineTest, AnotherVersionOfTheLayoutIsNotOurFile) {
  IndexedFile f(path, small_description(), pg.store());
  ASSERT_EQ(f.open_or_create().str(), "00");
  ASSERT_EQ(f.close().str(), "00");
  // (2 marks a file with parts; a version beyond is another layout.)
  ASSERT_EQ(db().exec("UPDATE blz_isam_files SET version = version + 2"), "");
  EXPECT_EQ(f.open(OpenMode::kInput).str(), "9A");
  EXPECT_EQ(f.open_or_create().str(), "9A");
  EXPECT_EQ(f.open(OpenMode::kOutput).str(), "00");
  ASSERT_EQ(f.close().str(), "00");
  EXPECT_EQ(f.open(OpenMode::kInput).str(), "00");
}

// A records table whose columns the statements cannot use is refused at
// the open in every mode, and output leaves its rows alone; put right, it
// opens with its records.
TEST_F(PgEngineTest, ARecordsTableOfOtherColumnsIsNotOurFile) {
  IndexedFile f(path, small_description(), pg.store());
  ASSERT_EQ(f.open_or_create().str(), "00");
  std::string r = record("0001", "AAAAAA");
  ASSERT_EQ(f.write(r.data(), 20).str(), "00");
  ASSERT_EQ(f.close().str(), "00");
  auto alter = [&](const std::string& change) {
    return db().exec(
        "DO $$ BEGIN EXECUTE format('ALTER TABLE blz_isam_records_%s " +
        change +
        "', (SELECT id FROM blz_isam_files WHERE name = 't.idd')); END $$");
  };
  for (const auto& [change, undo] :
       {std::pair<std::string, std::string>{"RENAME COLUMN data TO payload",
                                            "RENAME COLUMN payload TO data"},
        {"ALTER COLUMN ak TYPE text USING encode(ak, ''escape'')",
         "ALTER COLUMN ak TYPE bytea USING decode(ak, ''escape'')"}}) {
    ASSERT_EQ(alter(change), "") << change;
    for (auto mode :
         {OpenMode::kInput, OpenMode::kInputOutput, OpenMode::kOutput}) {
      EXPECT_EQ(f.open(mode).str(), "9A") << change << static_cast<int>(mode);
      EXPECT_NE(f.failure_text(), "");
    }
    EXPECT_EQ(f.open_or_create().str(), "9A") << change;
    ASSERT_EQ(alter(undo), "") << undo;
    ASSERT_EQ(f.open(OpenMode::kInput).str(), "00") << change;
    EXPECT_EQ(f.read(KeyRef::kPrime, r.data(), nullptr, false).str(), "00");
    ASSERT_EQ(f.close().str(), "00");
  }
}

// Nothing is made or written in the folder of the path, nor in the current
// folder, by any operation.
TEST_F(PgEngineTest, NothingIsWrittenBesideThePath) {
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    IndexedFile f("blz.idd", small_description(), pg.store());
    std::string r = record("0001", "AAAAAA");
    EXPECT_EQ(f.open_or_create().str(), "00");
    EXPECT_EQ(f.write(r.data(), 20).str(), "00");
    EXPECT_EQ(f.read(KeyRef::kPrime, r.data(), nullptr, true).str(), "00");
    EXPECT_EQ(f.begin_change_group().str(), "00");
    EXPECT_EQ(f.rewrite(r.data(), 20).str(), "00");
    EXPECT_EQ(f.end_change_group().str(), "00");
    EXPECT_EQ(f.close().str(), "00");
    EXPECT_EQ(f.open(OpenMode::kOutput).str(), "00");
  }
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Logins the server refuses answer "37", a server that cannot be reached or
// a database that is not there "30"; the words say which, then the
// server's own, and never a password.
TEST_F(PgEngineTest, FailedLoginsSayWhy) {
  const std::string wrong = dir.file("wrong.pgpass");
  const std::string right = dir.file("right.pgpass");
  std::ofstream(wrong) << "*:*:*:blz_pw:falsch\n";
  std::ofstream(right) << "*:*:*:blz_pw:geheim\n";
  chmod(wrong.c_str(), 0600);
  chmod(right.c_str(), 0600);
  const auto& c = db().cluster();
  struct Case {
    std::string what, conninfo, status, words;
  };
  const Case cases[] = {
      {"wrong password", conninfo_as("blz_pw", "passfile=" + wrong), "37",
       "Anmeldung beim Datenbankserver abgelehnt: "},
      {"no password", conninfo_as("blz_pw", "passfile=/dev/null"), "37",
       "verlangt ein Passwort"},
      {"refused by the server", conninfo_as("blz_rejected"), "37",
       "Anmeldung beim Datenbankserver abgelehnt: "},
      {"no such database", c.conninfo("t_not_there", true), "30",
       "Datenbank nicht vorhanden: "},
      {"nothing listening", "host=127.0.0.1 port=1 dbname=x", "30",
       "Datenbankserver nicht erreichbar: "},
      {"password in the string", conninfo_as("blz_pw", "password=geheim"), "37",
       "~/.pgpass"},
      {"password in a URI",
       "postgresql://blz_pw:geheim@127.0.0.1:" + c.port + "/" + db().name(),
       "37", "~/.pgpass"},
      {"unreadable string", "host='127.0.0.1 password=geheim", "30",
       "nicht lesbar"},
      // Logged in, but not allowed to make the tables (the schema is not
      // this user's).
      {"no right to create", conninfo_as("blz_pw", "passfile=" + right), "37",
       "keine Berechtigung in der Datenbank"},
  };
  for (const Case& k : cases) {
    IndexedFile f(path, small_description(), Store{k.conninfo});
    EXPECT_EQ(f.open_or_create().str(), k.status) << k.what;
    EXPECT_NE(f.failure_text().find(k.words), std::string::npos)
        << k.what << ": " << f.failure_text();
    EXPECT_EQ(f.failure_text().find("geheim"), std::string::npos) << k.what;
    EXPECT_FALSE(f.is_open());
  }
  EXPECT_EQ(store_problem(Store{"dbname=blz password=x"}).find("x"),
            std::string::npos);
  EXPECT_NE(store_problem(Store{"dbname=blz password=x"}), "");
  EXPECT_EQ(store_problem(Store{"host=db1 dbname=blz user=blz"}), "");
  EXPECT_EQ(store_problem(Store{"blz"}), "");
  EXPECT_EQ(store_problem(Store{}), "");
}

// While a connection that logged in with a password is open, the process
// dumps no core (libpq keeps the password in memory); before and after,
// and for a login without a password, it does as it did.
TEST_F(PgEngineTest, NoCoreDumpWhileAPasswordIsInMemory) {
  const auto dumpable = [] { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0); };
  ASSERT_EQ(dumpable(), 1);
  const std::string pass = dir.file("pgpass");
  std::ofstream(pass) << "*:*:*:blz_pw:geheim\n";
  chmod(pass.c_str(), 0600);
  {
    IndexedFile trusted(path, small_description(), pg.store());
    ASSERT_EQ(trusted.open_or_create().str(), "00");
    EXPECT_EQ(dumpable(), 1);
    ASSERT_EQ(db().exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO "
                        "blz_pw"),
              "");
    IndexedFile f(path, small_description(),
                  Store{conninfo_as("blz_pw", "passfile=" + pass)});
    ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
    EXPECT_EQ(dumpable(), 0);
    IndexedFile g(path, small_description(),
                  Store{conninfo_as("blz_pw", "passfile=" + pass)});
    ASSERT_EQ(g.open(OpenMode::kInput).str(), "00");
    EXPECT_EQ(f.close().str(), "00");
    EXPECT_EQ(dumpable(), 0);  // g still holds one
    EXPECT_EQ(g.close().str(), "00");
    EXPECT_EQ(dumpable(), 1);
    // A refused login leaves nothing held either.
    IndexedFile wrong(path, small_description(),
                      Store{conninfo_as("blz_pw", "passfile=/dev/null")});
    EXPECT_EQ(wrong.open(OpenMode::kInput).str(), "37");
    EXPECT_EQ(dumpable(), 1);
  }
}

// A user the database lets read but not change: the file opens for input
// only ("37" for writing), as a read-only file does.
TEST_F(PgEngineTest, AUserWhoMayOnlyReadOpensForInput) {
  {
    IndexedFile f(path, small_description(), pg.store());
    ASSERT_EQ(f.open_or_create().str(), "00");
    std::string r = record("0001", "AAAAAA");
    ASSERT_EQ(f.write(r.data(), 20).str(), "00");
  }
  ASSERT_EQ(db().exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO "
                      "blz_pw"),
            "");
  const std::string pass = dir.file("pgpass");
  std::ofstream(pass) << "*:*:*:blz_pw:geheim\n";
  chmod(pass.c_str(), 0600);
  IndexedFile f(path, small_description(),
                Store{conninfo_as("blz_pw", "passfile=" + pass)});
  EXPECT_EQ(f.open_or_create().str(), "37");
  EXPECT_NE(f.failure_text().find("keine Berechtigung"), std::string::npos)
      << f.failure_text();
  EXPECT_EQ(f.open(OpenMode::kInputOutput).str(), "37");
  ASSERT_EQ(f.open(OpenMode::kInput).str(), "00");
  std::string r = record("0001", "");
  EXPECT_EQ(f.read(KeyRef::kPrime, r.data(), nullptr, true).str(), "00");
  EXPECT_EQ(r, record("0001", "AAAAAA"));
  EXPECT_EQ(f.write(r.data(), 20).str(), "48");
}

// The server goes away while the file is open: every operation answers "30"
// with the reason, nothing acknowledged is lost, a change group open at
// that moment leaves nothing, and once the server is back a new open works.
TEST_F(PgEngineTest, ServerStoppedWhileOpen) {
  // A server of its own, in the shared server's folder (which the server's
  // user may enter), so that stopping it disturbs no other test.
  const std::string script = db().cluster().script;
  ASSERT_NE(script, "");
  const std::string folder = db().cluster().folder + "/own-" + db().name();
  ASSERT_EQ(std::system((script + " start " + folder + " >/dev/null").c_str()),
            0);
  struct Stop {
    std::string command;
    ~Stop() {
      if (std::system(command.c_str()) != 0) {
      }  // a server already gone
    }
  } stop{script + " stop " + folder + " >/dev/null 2>&1; rm -rf " + folder};
  blz::testing::PgCluster own;
  ASSERT_TRUE(own.read(folder));
  const Store store{own.conninfo("postgres")};

  IndexedFile f(path, small_description(), store);
  ASSERT_EQ(f.open_or_create().str(), "00");
  for (const char* k : {"0001", "0002", "0003"}) {
    std::string r = record(k, k);
    ASSERT_EQ(f.write(r.data(), 20).str(), "00");
  }
  std::string r = record("", "");
  ASSERT_EQ(f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, r.data()).str(),
            "00");
  ASSERT_EQ(f.read_next(r.data()).str(), "00");
  ASSERT_EQ(f.begin_change_group().str(), "00");
  std::string in_group = record("0009", "0009");
  ASSERT_EQ(f.write(in_group.data(), 20).str(), "00");

  ASSERT_EQ(std::system((script + " halt " + folder).c_str()), 0);
  std::string x = record("0004", "0004");
  EXPECT_EQ(f.write(x.data(), 20).str(), "30");
  EXPECT_NE(f.failure_text().find("Verbindung zum Datenbankserver verloren"),
            std::string::npos)
      << f.failure_text();
  EXPECT_EQ(f.end_change_group().str(), "30");
  EXPECT_EQ(f.read_next(r.data()).str(), "30");
  EXPECT_EQ(f.close().str(), "00");
  EXPECT_EQ(f.open(OpenMode::kInputOutput).str(), "30");
  EXPECT_NE(f.failure_text().find("Datenbankserver nicht erreichbar"),
            std::string::npos)
      << f.failure_text();

  ASSERT_EQ(std::system((script + " restart " + folder).c_str()), 0);
  ASSERT_EQ(f.open(OpenMode::kInputOutput).str(), "00");
  for (const char* k : {"0001", "0002", "0003"}) {
    std::string k_rec = record(k, "");
    EXPECT_EQ(f.read(KeyRef::kPrime, k_rec.data()).str(), "00") << k;
  }
  EXPECT_EQ(f.read(KeyRef::kPrime, in_group.data()).str(), "23");
  EXPECT_EQ(f.write(x.data(), 20).str(), "00");
}

// The session ends while the file is open and idle (the backend
// terminated, as a server restart or a failover would end it): the next
// operation connects afresh and goes on, says so once, and a change of a
// record whose lock went with the old session is refused, never written
// unlocked; once the caller has let go of that lock it can be taken anew.
TEST_F(PgEngineTest, LostSessionIsMadeAgain) {
  IndexedFile f(path, small_description(),
                Store{db().conninfo() + " application_name=lost_one"});
  IndexedFile other(path, small_description(), pg.store());
  ASSERT_EQ(f.open_or_create().str(), "00");
  for (const char* k : {"0001", "0002", "0003"}) {
    std::string r = record(k, k);
    ASSERT_EQ(f.write(r.data(), 20).str(), "00");
  }
  std::string held = record("0002", "");
  ASSERT_EQ(f.read(KeyRef::kPrime, held.data(), nullptr, true).str(), "00");
  const auto end_session = [&] {
    ASSERT_EQ(db().exec("SELECT pg_terminate_backend(pid, 10000) FROM "
                        "pg_stat_activity WHERE application_name = "
                        "'lost_one'"),
              "");
  };
  end_session();

  // Reads go on, with one notice.
  std::string r = record("", "");
  ASSERT_EQ(f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, r.data()).str(),
            "00");
  EXPECT_EQ(f.read_next(r.data()).str(), "00");
  EXPECT_EQ(r.substr(0, 4), "0001");
  EXPECT_NE(f.take_notice().find("neu verbunden"), std::string::npos);
  EXPECT_EQ(f.take_notice(), "");

  // The lock on 0002 went with the session: its change is refused, and
  // another open may take the lock now.
  std::string changed = record("0002", "0002", "changed");
  EXPECT_EQ(f.rewrite(changed.data(), 20).str(), "30");
  EXPECT_NE(f.failure_text().find("Sperre"), std::string::npos)
      << f.failure_text();
  EXPECT_EQ(f.remove(changed.data()).str(), "30");
  ASSERT_EQ(other.open(OpenMode::kInputOutput).str(), "00");
  std::string seen = record("0002", "");
  EXPECT_EQ(other.read(KeyRef::kPrime, seen.data(), nullptr, true).str(), "00");
  EXPECT_EQ(seen, record("0002", "0002"));
  ASSERT_EQ(other.commit().str(), "00");

  // Let go of (commit), the record is locked and changed as usual, on the
  // new session: the other open sees the lock, then the change.
  ASSERT_EQ(f.commit().str(), "00");
  held = record("0002", "");
  ASSERT_EQ(f.read(KeyRef::kPrime, held.data(), nullptr, true).str(), "00");
  seen = record("0002", "");
  EXPECT_EQ(other.read(KeyRef::kPrime, seen.data(), nullptr, true).str(), "9D");
  EXPECT_EQ(f.rewrite(changed.data(), 20).str(), "00");
  ASSERT_EQ(f.commit().str(), "00");
  EXPECT_EQ(other.read(KeyRef::kPrime, seen.data(), nullptr, true).str(), "00");
  EXPECT_EQ(seen, changed);
  ASSERT_EQ(other.commit().str(), "00");

  // A change found to have no session is made on a new one (an addition
  // needs no lock held before), and so is a search.
  end_session();
  std::string added = record("0004", "0004");
  EXPECT_EQ(f.write(added.data(), 20).str(), "00");
  EXPECT_NE(f.take_notice(), "");
  end_session();
  RecordFilter filter;
  filter.accept = [](std::string_view rec) {
    return rec.substr(0, 4) == "0003";
  };
  ASSERT_EQ(f.start(KeyRef::kPrime, StartOp::kGreaterOrEqual, r.data()).str(),
            "00");
  EXPECT_EQ(f.find_next(filter, r.data()).str(), "00");
  EXPECT_EQ(r.substr(0, 4), "0003");
}

// --- the server's pre-filtering
// ------------------------------------------------

// The fold a search gives, done here byte by byte.
std::string fold(std::string_view text, const TextFold& f) {
  std::string out;
  for (char c : text) {
    bool spelled = false;
    for (const auto& [byte, with] : f.spelled_out) {
      if (byte == c) {
        out += with;
        spelled = true;
        break;
      }
    }
    if (spelled) continue;
    out +=
        f.upper_ascii && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return out;
}

bool holds(const Contained& c, std::string_view r) {
  std::string_view area =
      c.offset >= r.size() ? std::string_view() : r.substr(c.offset, c.length);
  std::string text = c.fold ? fold(area, *c.fold) : std::string(area);
  return text.find(c.text) != std::string::npos;
}

bool any_holds(const std::vector<std::vector<Contained>>& any_of,
               std::string_view r) {
  for (const auto& all : any_of) {
    bool ok = true;
    for (const Contained& c : all) ok = ok && holds(c, r);
    if (ok) return true;
  }
  return any_of.empty();
}

// Every record find_next finds from the start of the alternate key, and how
// many records the filter was shown.
struct Found {
  std::vector<std::string> keys;
  int shown = 0;
};

Found find_all(IndexedFile& f,
               const std::vector<std::vector<Contained>>& any_of,
               const std::optional<std::string>& last_key, bool honest) {
  Found found;
  RecordFilter filter;
  filter.any_of = any_of;
  filter.last_key = last_key;
  // An honest filter accepts what any_of describes; the other only every
  // third of those records (by its number), as a search whose condition
  // any_of only approximates.
  filter.accept = [&](std::string_view r) {
    ++found.shown;
    return any_holds(any_of, r) &&
           (honest || std::atoi(std::string(r.substr(0, 4)).c_str()) % 3 == 0);
  };
  std::string r = record("", "");
  if (f.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual, r.data()).str() !=
      "00") {
    return found;
  }
  while (f.find_next(filter, r.data()).str() == "00") {
    found.keys.push_back(r.substr(0, 4));
  }
  return found;
}

TEST_F(PgEngineTest, PreFilteredSearchAnswersAsSqlite) {
  // Records whose payload (bytes 10-19) mixes small and capital letters,
  // umlauts of code page 437 and bytes 255; one in fifty holds a byte 0,
  // which text on the server cannot (such records are passed on).
  const char alphabet[] = {'a', 'A', 'k',    'K',    'o',    'O',    'e', 'E',
                           'U', 'u', '\x81', '\x84', '\x9a', '\xff', ' '};
  std::mt19937 rng(4711);
  std::vector<std::string> records;
  for (int i = 0; i < 2000; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "%04d", i);
    std::string alt(6, ' ');
    for (char& c : alt) c = static_cast<char>('A' + rng() % 26);
    alt[5] = static_cast<char>('0' + i % 10);
    std::string payload(10, ' ');
    for (char& c : payload) c = alphabet[rng() % sizeof alphabet];
    if (i % 50 == 0) payload[rng() % 10] = '\0';
    std::string r = record(key, alt, payload);
    records.push_back(r);
  }
  IndexedFile on_sqlite(dir.file("s.idd"), small_description());
  IndexedFile on_pg(path, small_description(), pg.store());
  for (IndexedFile* f : {&on_sqlite, &on_pg}) {
    ASSERT_EQ(f->open(OpenMode::kOutput).str(), "00");
    ASSERT_EQ(f->begin_change_group().str(), "00");
    for (const std::string& r : records) {
      Status s = f->write(r.data(), 20);
      ASSERT_TRUE(s.str() == "00" || s.str() == "22") << s.str();
    }
    ASSERT_EQ(f->end_change_group().str(), "00");
    ASSERT_EQ(f->close().str(), "00");
    ASSERT_EQ(f->open(OpenMode::kInput).str(), "00");
  }

  const TextFold umlauts{true,
                         {{'\x81', "UE"}, {'\x84', "AE"}, {'\x9a', "UE"}}};
  const TextFold inexact{true, {{'\x81', "ue"}}};  // small letters spelled
  const TextFold plain{false, {}};
  auto on = [](std::string text, const TextFold* f, std::size_t offset = 10,
               std::size_t length = 10) {
    return Contained{offset, length, std::move(text), f};
  };
  struct Case {
    const char* what;
    std::vector<std::vector<Contained>> any_of;
    std::optional<std::string> last_key;
    bool prefiltered;  // the server tests the condition (else passes all)
  };
  const Case cases[] = {
      {"bytes as they are", {{on("KO", nullptr)}}, std::nullopt, true},
      {"folded", {{on("KOE", &umlauts)}}, std::nullopt, true},
      {"folded umlaut", {{on("UEK", &umlauts)}}, std::nullopt, true},
      {"two of them",
       {{on("AE", &umlauts), on("OK", &umlauts)}},
       std::nullopt,
       true},
      {"either",
       {{on("EUE", &umlauts)}, {on("\xff\xff", nullptr)}},
       std::nullopt,
       true},
      {"empty text", {{on("", &umlauts)}}, std::nullopt, false},
      {"not exact: left to accept",
       {{on("UEO", &inexact)}},
       std::nullopt,
       false},
      {"plain fold", {{on("ko", &plain)}}, std::nullopt, true},
      {"past the record's end",
       {{on("A", nullptr, 18, 50)}},
       std::nullopt,
       true},
      {"up to a last key", {{on("K", &umlauts)}}, std::string("M"), true},
      {"nothing", {}, std::string("B"), false},
  };
  // What the server must show: every record in the range that the
  // condition holds for, and of the others only those with a byte 0 in
  // the payload; without a condition it tests, every record in the range.
  auto in_range = [&](const std::string& r, const Case& c) {
    if (!c.last_key) return true;
    std::string last = c.last_key->substr(0, 6);
    last.resize(6, '\xff');
    return r.substr(4, 6) <= last;
  };
  for (const Case& c : cases) {
    long holding = 0, with_zero = 0, all = 0;
    for (const std::string& r : records) {
      if (!in_range(r, c)) continue;
      ++all;
      const bool holds_it = any_holds(c.any_of, r);
      holding += holds_it;
      with_zero += !holds_it && r.substr(10).find('\0') != std::string::npos;
    }
    for (bool honest : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (honest ? "" : ", every third"));
      Found s = find_all(on_sqlite, c.any_of, c.last_key, honest);
      Found p = find_all(on_pg, c.any_of, c.last_key, honest);
      EXPECT_EQ(p.keys, s.keys);
      EXPECT_FALSE(s.keys.empty());
      if (c.prefiltered) {
        EXPECT_GE(p.shown, holding);
        EXPECT_LE(p.shown, holding + with_zero);
      } else {
        EXPECT_EQ(p.shown, all);
      }
    }
  }
}

}  // namespace
}  // namespace blz::isam
