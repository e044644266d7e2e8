// The PostgreSQL engine: an indexed file as a table of a PostgreSQL
// database (pg_schema.h), reached through one connection per open
// (pg_connection.h).
//
// - Record locks are session-level advisory locks keyed by the file's
//   number and a 64-bit hash of the prime key (pg_try_advisory_lock: never
//   waiting, "held by another" at once, on any machine). They belong to the
//   open's session: a commit or a close gives them back, and a client that
//   dies or loses its connection loses them with its session. The open lock
//   is the shared or exclusive advisory lock on the file's number.
// - No transaction is open between operations: a read is one statement,
//   each change one statement in its own transaction, and a change group
//   one transaction from its start to its end. Every change first raises
//   the file's data version in the same transaction (a row lock, so writers
//   take turns in the order the server grants it, and a change group keeps
//   the others' changes waiting until its end, as on SQLite); waiting longer
//   than 30 s gives "30".
// - A scan is one statement and one round trip, and returns the data
//   version of the view it read; the shared change count counts the
//   changes of this process's opens only, so the read-ahead sees those at
//   once, is trusted for its window on others' and then checked against
//   the data version (one round trip).
// - find() lets the server pre-filter (pg_filter.h): one statement finds
//   the next candidates, as far on as it must look, and the progress call
//   comes every 20 ms while it looks; the candidates are shown to the filter
//   in key order.
// - change_each sends its changes in one pipeline; inside a change group a
//   run of inserts is one statement.
// - A lost connection answers "30" for every operation until the file is
//   closed; the next open connects afresh. A change group open when the
//   connection went is rolled back by the server: nothing is half written.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_PG_ENGINE_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_PG_ENGINE_H_

#include <memory>
#include <string>

#include "platform/isam/engine.h"

namespace blz::isam {

// The file named by the last part of `path` in the database `conninfo`.
std::unique_ptr<Engine> make_pg_engine(const std::string& path,
                                       const FileDescription& description,
                                       const std::string& conninfo);

// store_problem and store_library_problem of a store on a server
// (store.h): what is wrong with the connection string `conninfo`, and
// whether libpq can be loaded; empty when nothing is (pg_connection.cc).
std::string pg_conninfo_problem(const std::string& conninfo);
std::string pg_library_problem();

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_PG_ENGINE_H_
