// One connection to a PostgreSQL server, for one open of an indexed file:
// connecting with the options this service needs, statements with bound
// parameters (never values written into SQL), several statements in one
// round trip, and what a failure means, as an outcome and in German words.
//
// Connecting adds TCP keepalives and a TCP user timeout on both sides and a
// connect timeout (options the connection string may override), so that a
// vanished server or client, or a network cut, is noticed within about ten
// seconds; a client process that dies
// closes its socket, and the server drops its session at once. A child
// made by fork() closes its copies of the sockets at once and never uses
// them (pthread_atfork), so it neither keeps a parent's session alive nor
// ends it.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_PG_CONNECTION_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_PG_CONNECTION_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/isam/engine.h"
#include "platform/isam/open_in_process.h"
#include "platform/isam/postgres/pg_library.h"
#include "platform/isam/postgres/secret_in_memory.h"

namespace blz::isam {

struct PgResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// The bound parameters of one statement: byte strings in binary form,
// numbers and texts as text.
class PgParams {
 public:
  PgParams() = default;
  // Copies and moves point the values they own at their own copies.
  PgParams(const PgParams& other) { *this = other; }
  PgParams(PgParams&& other) noexcept { *this = std::move(other); }
  PgParams& operator=(const PgParams& other);
  PgParams& operator=(PgParams&& other) noexcept;

  PgParams& bytes(std::string_view b);
  // A bytea[] of these byte strings, in binary form.
  PgParams& bytes_array(const std::vector<std::string_view>& items);
  PgParams& number(std::int64_t n);
  PgParams& text(std::string t);
  PgParams& null();

  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  void repoint();

  std::deque<std::string> owned_;  // stable: pointers into it are kept
  std::vector<int> owned_at_;      // per value: its index in owned_, or -1
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

// A result column in binary form.
std::string_view pg_bytes(const PGresult* r, int row, int column);
std::int64_t pg_int64(const PGresult* r, int row, int column);
bool pg_bool(const PGresult* r, int row, int column);
bool pg_null(const PGresult* r, int row, int column);

// One statement of a batch: SQL text, or the name of a prepared statement,
// or (with `prepare_as`) SQL to prepare under that name.
struct PgStep {
  std::string sql;         // the SQL text, or the prepared statement's name
  bool prepared = false;   // `sql` names a prepared statement
  std::string prepare_as;  // non-empty: prepare `sql` under this name
  std::vector<Oid> types;  // for prepare_as: the parameters' types (or none)
  PgParams params;
};

// Type numbers of the parameters of prepared statements.
inline constexpr Oid kPgBytea = 17;
inline constexpr Oid kPgInt4 = 23;
inline constexpr Oid kPgByteaArray = 1001;

class PgConnection {
 public:
  PgConnection();
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects; kOk, kNoPermission (the server refused the login, or the
  // connection string carries a password) or kFailed (unreachable, no such
  // database, anything else), with failure_text() saying why.
  Outcome connect(const std::string& conninfo);
  void close();
  // Connected, and the connection was not lost since.
  bool usable() const;
  // Takes in what the server sent while the connection was idle, without
  // waiting: a server that ended the session (stopped, restarted, the
  // backend terminated) has closed it, and usable() is false afterwards.
  // A connection whose peer is silent (a network cut) still looks usable.
  void notice_loss();
  // The server's encoding (for conditions on text).
  std::string server_encoding() const;
  // The server's version as PQserverVersion gives it (150004 for 15.4).
  int server_version() const { return conn_ ? PQserverVersion(conn_) : 0; }

  // A statement to prepare under `name` when it is first run on a session
  // (run_prepared, run_prepared_waiting, a prepared step of run_batch): the
  // preparation goes in the same round trip as the first execution, so a
  // statement never run costs the server nothing. Closing the connection
  // (and so connecting again) forgets every declaration.
  void declare(const std::string& name, std::string sql,
               std::vector<Oid> types = {});
  // Forgets a declaration, and the session's statement when it was
  // prepared.
  void undeclare(const std::string& name);

  // Runs one statement and returns its result, binary; nullptr when it
  // failed (then last_outcome() and failure_text() tell).
  PgResult run(const std::string& sql, const PgParams& params);
  // A declared statement, prepared first when this session has not yet.
  PgResult run_prepared(const char* name, const PgParams& params);
  // run_prepared that calls `waiting` every `every_ms` while the server
  // works on the statement (for a search that shows it is still going).
  PgResult run_prepared_waiting(const char* name, const PgParams& params,
                                const std::function<void()>& waiting,
                                int every_ms);
  // Runs the steps in one round trip. `one_transaction`: together, all or
  // nothing (an implicit transaction unless one is open); otherwise each by
  // itself. `results` gets one entry per step (nullptr where it failed or
  // was skipped after a failure), `outcomes` (if given) the outcome of each
  // (kFailed for one skipped). True when every step succeeded; else the
  // first failure is kept.
  bool run_batch(std::vector<PgStep>& steps, bool one_transaction,
                 std::vector<PgResult>* results,
                 std::vector<Outcome>* outcomes = nullptr);

  // The outcome and German words of the last failure.
  Outcome last_outcome() const { return outcome_; }
  const std::string& failure_text() const { return failure_; }
  // The SQLSTATE of the last failure ("" when the server sent none).
  const std::string& last_sqlstate() const { return sqlstate_; }
  // Keeps a failure found by the caller.
  Outcome fail(Outcome o, std::string words);

  // Called in a forked child: closes this process's copy of the socket
  // and forgets the connection, which belongs to the parent.
  void abandon_after_fork();

 private:
  // Keeps the outcome and words of a failed result (nullptr: none came).
  void note_failure(const PGresult* r);
  bool wait_for_connection(int timeout_seconds);
  // `prepare_first`: per step, its declared statement is prepared just
  // before it.
  bool send_batch(std::vector<PgStep>& steps, bool one_transaction,
                  const std::vector<bool>& prepare_first);
  // A declared statement that this session has not prepared yet, or null.
  struct Declared {
    std::string sql;
    std::vector<Oid> types;
    bool prepared = false;
  };
  Declared* to_prepare(const std::string& name);
  // Sends one step of a batch (its statement prepared first, when
  // `prepare_first`).
  bool send_step(const PgStep& step, bool prepare_first);

  PGconn* conn_ = nullptr;
  std::map<std::string, Declared, std::less<>> declared_;
  // While libpq may keep a password of this connection in memory: from the
  // start of the connect (it may read one) until the connection is closed,
  // unless it turns out that none was used.
  SecretHold password_;
  Outcome outcome_ = Outcome::kOk;
  std::string failure_;
  std::string sqlstate_;
  // This process's connections, for the fork handler.
  PgConnection* next_open_ = nullptr;
  PgConnection* prev_open_ = nullptr;
  friend class OpenInProcess<PgConnection>;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_PG_CONNECTION_H_
