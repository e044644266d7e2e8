#include "platform/isam/postgres/pg_connection.h"

#include <endian.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/isam/postgres/pg_engine.h"
#include "platform/isam/store.h"

namespace blz::isam {
namespace {

// Options every connection gets unless the connection string sets them:
// a name the server's administrator recognises, a connect timeout, TCP
// keepalives and a TCP user timeout (libpq's for this side; the server's
// are set per session), so that a server or a client machine that
// vanishes, or a network cut, is noticed within about ten seconds, a key
// pressed meanwhile waits no longer for its message, and a dead client's
// locks go with its session; and the server's messages in UTF-8 whatever
// the database's encoding.
constexpr const char* kOptionKeys[] = {
    "fallback_application_name", "connect_timeout",     "keepalives",
    "keepalives_idle",           "keepalives_interval", "keepalives_count",
    "tcp_user_timeout",          "client_encoding"};
constexpr const char* kOptionValues[] = {"blzwahl", "10", "1",     "5",
                                         "2",       "3",  "10000", "UTF8"};
constexpr int kOptionCount = sizeof kOptionKeys / sizeof kOptionKeys[0];
constexpr int kDefaultConnectTimeout = 10;  // seconds, as in kOptionValues
constexpr int kLowestServerVersion = 100000;

void ignore_notice(void*, const char*) {}

// `text` on one line: runs of white space as one space, no space at the
// ends.
std::string one_line(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool is_sqlstate_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A connection failure as libpq reports it with verbose errors: the
// server's SQLSTATE, when one came ("FATAL:  28P01: password ..."), and
// the text without it and without the source locations.
struct ConnectError {
  std::string sqlstate;
  std::string text;
};

ConnectError parse_connect_error(std::string_view message) {
  ConnectError e;
  std::string kept;
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, 9) == "LOCATION:") continue;
    std::string l(line);
    // "<severity>:  <SQLSTATE>: <text>"
    for (std::size_t at = l.find(":  "); at != std::string::npos;
         at = l.find(":  ", at + 1)) {
      const std::size_t code = at + 3;
      if (l.size() >= code + 7 && l.compare(code + 5, 2, ": ") == 0 &&
          std::all_of(l.begin() + code, l.begin() + code + 5,
                      is_sqlstate_char)) {
        e.sqlstate = l.substr(code, 5);
        l.erase(code, 7);
        break;
      }
    }
    kept += l;
    kept += '\n';
  }
  e.text = one_line(kept);
  return e;
}

// What a failed login means, in German.
std::string connect_failure_words(const std::string& sqlstate,
                                  bool needs_password) {
  if (needs_password) {
    return "Anmeldung beim Datenbankserver abgelehnt: er verlangt ein "
           "Passwort (es geh\xc3\xb6rt in ~/.pgpass oder die Datei, die "
           "PGPASSFILE nennt)";
  }
  if (sqlstate.compare(0, 2, "28") == 0 || sqlstate == "42501") {
    return "Anmeldung beim Datenbankserver abgelehnt";
  }
  if (sqlstate == "3D000") return "Datenbank nicht vorhanden";
  if (sqlstate == "57P03") {
    return "Datenbankserver nimmt gerade keine Verbindungen an";
  }
  if (sqlstate == "53300") return "Datenbankserver hat keine freie Verbindung";
  if (!sqlstate.empty()) return "Datenbankserver lehnt die Verbindung ab";
  return "Datenbankserver nicht erreichbar";
}

// What a failed statement means: its outcome and German words.
Outcome statement_outcome(const std::string& sqlstate, std::string* words) {
  if (sqlstate == "23505") {
    *words = "Schl\xc3\xbcssel schon vorhanden";
    return Outcome::kDuplicate;
  }
  if (sqlstate == "23514" || sqlstate == "22001") {
    *words =
        "Satz au\xc3\x9f"
        "erhalb der Beschreibung";
    return Outcome::kBadRecord;
  }
  if (sqlstate == "42501") {
    *words = "keine Berechtigung in der Datenbank";
    return Outcome::kNoPermission;
  }
  if (sqlstate == "25006") {
    *words = "Datenbank nur lesbar";
    return Outcome::kNoPermission;
  }
  if (sqlstate == "42P01" || sqlstate == "42703" || sqlstate == "42804" ||
      sqlstate == "42883") {
    *words = "Tabelle in der Datenbank nicht von dieser Beschreibung";
    return Outcome::kNotOurFile;
  }
  if (sqlstate == "55P03" || sqlstate == "57014") {
    *words = "Datei bleibt durch eine andere \xc3\x84nderung belegt";
    return Outcome::kFailed;
  }
  if (sqlstate.compare(0, 2, "08") == 0 || sqlstate.compare(0, 3, "57P") == 0) {
    *words = "Verbindung zum Datenbankserver verloren";
    return Outcome::kFailed;
  }
  *words = "Fehler des Datenbankservers";
  return Outcome::kFailed;
}

std::int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1'000'000;
}

// The value of one option of a connection, as libpq will use it.
std::string option_of(PGconn* conn, const char* key) {
  std::string value;
  PQconninfoOption* options = PQconninfo(conn);
  if (options == nullptr) return value;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, key) == 0 && o->val != nullptr) value = o->val;
  }
  PQconninfoFree(options);
  return value;
}

}  // namespace

// --- the store's connection string
// --------------------------------------------

namespace {

// kOk; kNoPermission for a string that carries a password, kFailed for one
// that cannot be read or when libpq cannot be loaded; with the reason in
// `*words`.
Outcome check_conninfo(const std::string& s, std::string* words) {
  words->clear();
  if (!pg_library_ready(words)) return Outcome::kFailed;
  if (s.empty()) return Outcome::kOk;
  // A single word is a database name (libpq reads it so).
  const bool uri =
      s.rfind("postgresql://", 0) == 0 || s.rfind("postgres://", 0) == 0;
  if (!uri && s.find('=') == std::string::npos) return Outcome::kOk;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(s.c_str(), &error);
  if (options == nullptr) {
    // libpq's message quotes parts of the string, which may be secret.
    PQfreemem(error);
    *words =
        "Die Verbindungsangabe der Datenbank ist nicht lesbar (erwartet: "
        "\"host=... dbname=... user=...\" oder \"postgresql://...\").";
    return Outcome::kFailed;
  }
  bool secret = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if ((std::strcmp(o->keyword, "password") == 0 ||
         std::strcmp(o->keyword, "sslpassword") == 0) &&
        o->val != nullptr && o->val[0] != '\0') {
      secret = true;
    }
  }
  PQconninfoFree(options);
  if (!secret) return Outcome::kOk;
  *words =
      "Die Verbindungsangabe der Datenbank enth\xc3\xa4lt ein Passwort; "
      "Passw\xc3\xb6rter geh\xc3\xb6ren in die Datei ~/.pgpass (oder die "
      "Datei, die PGPASSFILE nennt), nie in eine Einstellung oder auf die "
      "Befehlszeile.";
  return Outcome::kNoPermission;
}

}  // namespace

std::string pg_conninfo_problem(const std::string& conninfo) {
  std::string words;
  check_conninfo(conninfo, &words);
  return words;
}

std::string pg_library_problem() {
  std::string words;
  pg_library_ready(&words);
  return words;
}

// --- parameters and results
// ---------------------------------------------------

PgParams& PgParams::operator=(const PgParams& other) {
  if (this == &other) return *this;
  owned_ = other.owned_;
  owned_at_ = other.owned_at_;
  values_ = other.values_;
  lengths_ = other.lengths_;
  formats_ = other.formats_;
  repoint();
  return *this;
}

PgParams& PgParams::operator=(PgParams&& other) noexcept {
  if (this == &other) return *this;
  owned_ = std::move(other.owned_);
  owned_at_ = std::move(other.owned_at_);
  values_ = std::move(other.values_);
  lengths_ = std::move(other.lengths_);
  formats_ = std::move(other.formats_);
  repoint();
  return *this;
}

void PgParams::repoint() {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (owned_at_[i] >= 0) values_[i] = owned_[owned_at_[i]].data();
  }
}

PgParams& PgParams::bytes(std::string_view b) {
  // A zero-length binary value still needs a non-null pointer.
  static const char kEmpty = 0;
  owned_at_.push_back(-1);
  values_.push_back(b.empty() ? &kEmpty : b.data());
  lengths_.push_back(static_cast<int>(b.size()));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::bytes_array(const std::vector<std::string_view>& items) {
  // The server's binary form of a one-dimensional array without nulls:
  // dimensions, null flag, element type, length and lower bound, then each
  // element's length and bytes; all numbers four bytes, most significant
  // first.
  std::string a;
  auto put = [&a](std::uint32_t v) {
    const std::uint32_t be = htobe32(v);
    a.append(reinterpret_cast<const char*>(&be), 4);
  };
  put(1);
  put(0);
  put(kPgBytea);
  put(static_cast<std::uint32_t>(items.size()));
  put(1);
  for (std::string_view item : items) {
    put(static_cast<std::uint32_t>(item.size()));
    a.append(item);
  }
  owned_.push_back(std::move(a));
  owned_at_.push_back(static_cast<int>(owned_.size() - 1));
  values_.push_back(owned_.back().data());
  lengths_.push_back(static_cast<int>(owned_.back().size()));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::number(std::int64_t n) { return text(std::to_string(n)); }

PgParams& PgParams::text(std::string t) {
  owned_.push_back(std::move(t));
  owned_at_.push_back(static_cast<int>(owned_.size() - 1));
  values_.push_back(owned_.back().c_str());
  lengths_.push_back(0);
  formats_.push_back(0);
  return *this;
}

PgParams& PgParams::null() {
  owned_at_.push_back(-1);
  values_.push_back(nullptr);
  lengths_.push_back(0);
  formats_.push_back(0);
  return *this;
}

std::string_view pg_bytes(const PGresult* r, int row, int column) {
  return std::string_view(
      PQgetvalue(r, row, column),
      static_cast<std::size_t>(PQgetlength(r, row, column)));
}

std::int64_t pg_int64(const PGresult* r, int row, int column) {
  std::uint64_t v = 0;
  if (PQgetlength(r, row, column) != 8) return -1;
  std::memcpy(&v, PQgetvalue(r, row, column), 8);
  return static_cast<std::int64_t>(be64toh(v));
}

bool pg_bool(const PGresult* r, int row, int column) {
  return PQgetlength(r, row, column) == 1 && PQgetvalue(r, row, column)[0] != 0;
}

bool pg_null(const PGresult* r, int row, int column) {
  return PQgetisnull(r, row, column) != 0;
}

// This process's connections, closed in a forked child.
using OpenConnections = OpenInProcess<PgConnection>;

// --- the connection
// -----------------------------------------------------------

PgConnection::PgConnection() = default;

PgConnection::~PgConnection() { close(); }

void PgConnection::close() {
  if (conn_ == nullptr) return;
  OpenConnections::remove(this);
  PQfinish(conn_);  // the server ends the session: its locks go
  conn_ = nullptr;
  password_.release();
  declared_.clear();
}

void PgConnection::abandon_after_fork() {
  if (conn_ == nullptr) return;
  // The parent's session must neither be ended (PQfinish would tell the
  // server so) nor kept alive by this copy of its socket.
  ::close(PQsocket(conn_));
  conn_ = nullptr;     // left allocated: it is the parent's
  declared_.clear();
  password_.forget();  // and so is the password in it
  outcome_ = Outcome::kFailed;
  failure_ = "Verbindung zum Datenbankserver geh\xc3\xb6rt dem Elternprozess";
}

Outcome PgConnection::fail(Outcome o, std::string words) {
  outcome_ = o;
  failure_ = std::move(words);
  sqlstate_.clear();
  return o;
}

bool PgConnection::wait_for_connection(int timeout_seconds) {
  const std::int64_t deadline =
      timeout_seconds > 0 ? now_ms() + timeout_seconds * 1000LL : -1;
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  for (;;) {
    if (st == PGRES_POLLING_OK) return true;
    if (st == PGRES_POLLING_FAILED) return false;
    pollfd p{PQsocket(conn_),
             static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT),
             0};
    int wait = -1;
    if (deadline >= 0) {
      wait = static_cast<int>(deadline - now_ms());
      if (wait <= 0) return false;
    }
    int n = p.fd < 0 ? 1 : ::poll(&p, 1, wait);
    if (n == 0) return false;  // timed out
    st = PQconnectPoll(conn_);
  }
}

Outcome PgConnection::connect(const std::string& conninfo) {
  close();
  outcome_ = Outcome::kOk;
  failure_.clear();
  sqlstate_.clear();
  std::string problem;
  if (Outcome o = check_conninfo(conninfo, &problem); o != Outcome::kOk) {
    return fail(o, problem);
  }

  const char* keys[kOptionCount + 2];
  const char* values[kOptionCount + 2];
  for (int i = 0; i < kOptionCount; ++i) {
    keys[i] = kOptionKeys[i];
    values[i] = kOptionValues[i];
  }
  // Last, so that the connection string may override the options above.
  keys[kOptionCount] = "dbname";
  values[kOptionCount] = conninfo.c_str();
  keys[kOptionCount + 1] = nullptr;
  values[kOptionCount + 1] = nullptr;
  password_.hold();
  conn_ = PQconnectStartParams(keys, values, 1);
  if (conn_ == nullptr) {
    password_.release();
    return fail(Outcome::kFailed,
                "Datenbankserver nicht erreichbar: kein Speicher");
  }
  OpenConnections::add(this);
  PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
  // Verbose errors carry the server's SQLSTATE, which tells a refused login
  // from an unreachable server.
  PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);

  int timeout = kDefaultConnectTimeout;
  if (std::string t = option_of(conn_, "connect_timeout"); !t.empty()) {
    timeout = std::atoi(t.c_str());
    if (timeout > 0 && timeout < 2) timeout = 2;  // as libpq itself
  }
  std::string hosts = option_of(conn_, "host");
  if (timeout > 0) {
    timeout *=
        1 + static_cast<int>(std::count(hosts.begin(), hosts.end(), ','));
  }
  const bool connected = PQstatus(conn_) != CONNECTION_BAD &&
                         wait_for_connection(timeout) &&
                         PQstatus(conn_) == CONNECTION_OK;
  if (!connected) {
    ConnectError e = parse_connect_error(PQerrorMessage(conn_));
    if (e.text.empty() && PQstatus(conn_) != CONNECTION_BAD) {
      e.text =
          "Zeit\xc3\xbc"
          "berschreitung nach " +
          std::to_string(timeout) + " s";
    }
    const bool needs_password = PQconnectionNeedsPassword(conn_) != 0;
    const bool refused = needs_password ||
                         e.sqlstate.compare(0, 2, "28") == 0 ||
                         e.sqlstate == "42501";
    std::string words = connect_failure_words(e.sqlstate, needs_password);
    close();
    outcome_ = refused ? Outcome::kNoPermission : Outcome::kFailed;
    failure_ = words + ": " + e.text;
    sqlstate_ = e.sqlstate;
    return outcome_;
  }
  PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
  if (PQconnectionUsedPassword(conn_) == 0) password_.release();
  if (PQserverVersion(conn_) < kLowestServerVersion) {
    close();
    return fail(
        Outcome::kFailed,
        "Datenbankserver zu alt: PostgreSQL 10 oder neuer n\xc3\xb6tig");
  }
  return Outcome::kOk;
}

bool PgConnection::usable() const {
  return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::notice_loss() {
  // The closing (an error message, then the end of the stream) may take
  // more than one read.
  for (int i = 0; i < 4 && usable(); ++i) {
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if (PQconsumeInput(conn_) != 1) {
      note_failure(nullptr);
      return;
    }
  }
}

std::string PgConnection::server_encoding() const {
  if (conn_ == nullptr) return {};
  const char* e = PQparameterStatus(conn_, "server_encoding");
  return e != nullptr ? e : "";
}

void PgConnection::note_failure(const PGresult* r) {
  sqlstate_.clear();
  std::string text;
  if (r != nullptr) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (state != nullptr) sqlstate_ = state;
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    text = primary != nullptr ? primary : PQresultErrorMessage(r);
  }
  if (text.empty() && conn_ != nullptr) text = PQerrorMessage(conn_);
  std::string words;
  if (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD) {
    words = "Verbindung zum Datenbankserver verloren";
    outcome_ = Outcome::kFailed;
  } else {
    outcome_ = statement_outcome(sqlstate_, &words);
  }
  text = one_line(text);
  failure_ = text.empty() ? words : words + ": " + text;
}

PgResult PgConnection::run(const std::string& sql, const PgParams& params) {
  if (!usable()) {
    if (outcome_ == Outcome::kOk || failure_.empty()) note_failure(nullptr);
    outcome_ = Outcome::kFailed;
    return nullptr;
  }
  PgResult r(PQexecParams(conn_, sql.c_str(), params.count(), nullptr,
                          params.values(), params.lengths(), params.formats(),
                          1));
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
  note_failure(r.get());
  return nullptr;
}

void PgConnection::declare(const std::string& name, std::string sql,
                           std::vector<Oid> types) {
  declared_[name] = Declared{std::move(sql), std::move(types), false};
}

void PgConnection::undeclare(const std::string& name) {
  auto it = declared_.find(name);
  if (it == declared_.end()) return;
  const bool prepared = it->second.prepared;
  declared_.erase(it);
  // The name is this program's own, never outside input.
  if (prepared && usable()) run("DEALLOCATE " + name, PgParams{});
}

PgConnection::Declared* PgConnection::to_prepare(const std::string& name) {
  auto it = declared_.find(name);
  return it == declared_.end() || it->second.prepared ? nullptr : &it->second;
}

PgResult PgConnection::run_prepared(const char* name, const PgParams& params) {
  if (!usable()) {
    if (outcome_ == Outcome::kOk || failure_.empty()) note_failure(nullptr);
    outcome_ = Outcome::kFailed;
    return nullptr;
  }
  if (to_prepare(name) != nullptr) {
    // Prepared and run in one round trip.
    std::vector<PgStep> step(1);
    step[0].sql = name;
    step[0].prepared = true;
    step[0].params = params;
    std::vector<PgResult> results;
    run_batch(step, true, &results);
    return std::move(results[0]);
  }
  PgResult r(PQexecPrepared(conn_, name, params.count(), params.values(),
                            params.lengths(), params.formats(), 1));
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
  note_failure(r.get());
  return nullptr;
}

// Above the complexity limit on purpose: the statement sent (prepared first
// in the same round trip when it must be), its answer taken in with the
// caller's calls in between, and its end read in either mode.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
PgResult PgConnection::run_prepared_waiting(
    const char* name, const PgParams& params,
    const std::function<void()>& waiting, int every_ms) {
  if (!usable()) {
    if (outcome_ == Outcome::kOk || failure_.empty()) note_failure(nullptr);
    outcome_ = Outcome::kFailed;
    return nullptr;
  }
  Declared* declared = to_prepare(name);
  const bool pipeline = declared != nullptr;
  bool sent = true;
  if (pipeline) {
    sent = PQenterPipelineMode(conn_) == 1 &&
           PQsendPrepare(conn_, name, declared->sql.c_str(),
                         static_cast<int>(declared->types.size()),
                         declared->types.empty() ? nullptr
                                                 : declared->types.data()) ==
               1;
  }
  sent = sent && PQsendQueryPrepared(conn_, name, params.count(),
                                     params.values(), params.lengths(),
                                     params.formats(), 1) == 1;
  if (sent && pipeline) sent = PQpipelineSync(conn_) == 1;
  if (!sent) {
    note_failure(nullptr);
    if (pipeline) PQexitPipelineMode(conn_);
    return nullptr;
  }
  // The answer, taken in as it comes; between its parts the caller's call.
  auto await = [&] {
    while (PQisBusy(conn_) == 1) {
      pollfd p{PQsocket(conn_), POLLIN, 0};
      const int n = ::poll(&p, 1, every_ms);
      if (n < 0 && errno != EINTR) return;
      if (n == 0) {
        waiting();
        continue;
      }
      if (n > 0 && PQconsumeInput(conn_) != 1) return;
    }
  };
  if (pipeline) {
    // The preparation's result and the null after it.
    await();
    PgResult prepared(PQgetResult(conn_));
    const ExecStatusType st =
        prepared ? PQresultStatus(prepared.get()) : PGRES_FATAL_ERROR;
    if (prepared) PQclear(PQgetResult(conn_));
    if (st != PGRES_COMMAND_OK) {
      note_failure(prepared.get());
      // The statement's end: skipped, then the sync.
      for (int i = 0; i < 4 && usable(); ++i) {
        await();
        PgResult more(PQgetResult(conn_));
        if (more && PQresultStatus(more.get()) == PGRES_PIPELINE_SYNC) break;
      }
      if (usable()) PQexitPipelineMode(conn_);
      return nullptr;
    }
    declared->prepared = true;
  }
  await();
  PgResult r(PQgetResult(conn_));
  if (pipeline) {
    // The null after the result, then the sync.
    for (int i = 0; i < 4 && usable(); ++i) {
      await();
      PgResult more(PQgetResult(conn_));
      if (more && PQresultStatus(more.get()) == PGRES_PIPELINE_SYNC) break;
    }
    if (usable()) PQexitPipelineMode(conn_);
  } else {
    // The statement's end (a null); after a broken connection there may be
    // none to come.
    for (PgResult more(PQgetResult(conn_)); more;
         more.reset(PQgetResult(conn_))) {
    }
  }
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
  note_failure(r.get());
  return nullptr;
}

bool PgConnection::send_step(const PgStep& s, bool prepare_first) {
  const PgParams& p = s.params;
  if (prepare_first) {
    const Declared& d = declared_.find(s.sql)->second;
    if (PQsendPrepare(conn_, s.sql.c_str(), d.sql.c_str(),
                      static_cast<int>(d.types.size()),
                      d.types.empty() ? nullptr : d.types.data()) != 1)
      return false;
  }
  if (!s.prepare_as.empty()) {
    return PQsendPrepare(conn_, s.prepare_as.c_str(), s.sql.c_str(),
                         static_cast<int>(s.types.size()),
                         s.types.empty() ? nullptr : s.types.data()) == 1;
  }
  if (s.prepared) {
    return PQsendQueryPrepared(conn_, s.sql.c_str(), p.count(), p.values(),
                               p.lengths(), p.formats(), 1) == 1;
  }
  return PQsendQueryParams(conn_, s.sql.c_str(), p.count(), nullptr,
                           p.values(), p.lengths(), p.formats(), 1) == 1;
}

bool PgConnection::send_batch(std::vector<PgStep>& steps,
                              bool one_transaction,
                              const std::vector<bool>& prepare_first) {
  // Sent without blocking, and the server's answers taken in while it is
  // sent: a long batch would otherwise fill both directions of the socket
  // and stop each side waiting for the other.
  PQsetnonblocking(conn_, 1);
  bool sent = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!send_step(steps[i], prepare_first[i]) ||
        (!one_transaction && PQpipelineSync(conn_) != 1)) {
      sent = false;
      break;
    }
  }
  if (sent && one_transaction && PQpipelineSync(conn_) != 1) sent = false;
  for (int flushed; sent && (flushed = PQflush(conn_)) != 0;) {
    if (flushed < 0) {
      sent = false;
      break;
    }
    pollfd p{PQsocket(conn_), POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) sent = false;
    if ((p.revents & POLLIN) != 0 && PQconsumeInput(conn_) != 1) sent = false;
  }
  PQsetnonblocking(conn_, 0);
  return sent;
}

// Above the size and complexity limit on purpose: the pipeline's protocol:
// send, sync and read back each step's result (and a first preparation's)
// in order.
// NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
bool PgConnection::run_batch(std::vector<PgStep>& steps, bool one_transaction,
                             std::vector<PgResult>* results,
                             std::vector<Outcome>* outcomes) {
  results->clear();
  results->resize(steps.size());
  if (outcomes != nullptr) outcomes->assign(steps.size(), Outcome::kFailed);
  if (!usable() || PQenterPipelineMode(conn_) != 1) {
    note_failure(nullptr);
    return false;
  }
  // Declared statements not yet prepared on this session: each prepared
  // once, just before its first step.
  std::vector<bool> prepare_first(steps.size(), false);
  std::vector<Declared*> preparing(steps.size(), nullptr);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].prepared) continue;
    Declared* d = to_prepare(steps[i].sql);
    if (d == nullptr ||
        std::find(preparing.begin(), preparing.end(), d) != preparing.end())
      continue;
    prepare_first[i] = true;
    preparing[i] = d;
  }
  if (!send_batch(steps, one_transaction, prepare_first)) {
    note_failure(nullptr);
    PQexitPipelineMode(conn_);
    return false;
  }

  bool all_ok = true;
  // The words of the first failure are kept; each step gets its outcome.
  auto failed_step = [&](std::size_t i, const PGresult* r) {
    const Outcome before = outcome_;
    const std::string words = failure_, state = sqlstate_;
    note_failure(r);
    if (outcomes != nullptr) (*outcomes)[i] = outcome_;
    if (!all_ok) {
      outcome_ = before;
      failure_ = words;
      sqlstate_ = state;
    }
    all_ok = false;
  };
  // Each step's result, then a null; a sync's own result after each sync.
  auto read_sync = [&]() {
    for (int nulls = 0; nulls < 4;) {
      PgResult r(PQgetResult(conn_));
      if (!r) {
        if (!usable()) return false;
        ++nulls;
        continue;
      }
      if (PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!usable()) {
      failed_step(i, nullptr);
      break;
    }
    if (prepare_first[i]) {
      // The preparation's result, then its null. A failed one is the
      // step's failure; the step itself then comes back skipped.
      PgResult prepared(PQgetResult(conn_));
      const ExecStatusType st =
          prepared ? PQresultStatus(prepared.get()) : PGRES_FATAL_ERROR;
      if (prepared) PQclear(PQgetResult(conn_));
      if (st == PGRES_COMMAND_OK) {
        preparing[i]->prepared = true;
      } else if (st != PGRES_PIPELINE_ABORTED) {
        failed_step(i, prepared.get());
      }
    }
    PgResult r(PQgetResult(conn_));
    const bool came = r != nullptr;
    ExecStatusType st = came ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
      (*results)[i] = std::move(r);
      if (outcomes != nullptr) (*outcomes)[i] = Outcome::kOk;
    } else if (st != PGRES_PIPELINE_ABORTED) {
      failed_step(i, r.get());
    } else {
      all_ok = false;  // skipped after a failure: kFailed
    }
    if (came) {
      PgResult end(PQgetResult(conn_));  // the null after a step's result
      (void)end;
    }
    if (!one_transaction && !read_sync()) {
      failed_step(i, nullptr);
      break;
    }
  }
  if (one_transaction && usable() && !read_sync()) {
    failed_step(steps.size() - 1, nullptr);
  }
  if (usable()) PQexitPipelineMode(conn_);
  return all_ok;
}

}  // namespace blz::isam
