// A part of an indexed file on SQLite (IndexedFile's parts): the table
// part_<name> in the same database file (sqlite_schema.h), reached through
// the connection of the open file that holds it, so that the file's change
// group takes the part's changes in and one commit makes both durable.
//
// The part has no lock file of its own: it takes its turns to write, its
// change count and its view of the data from its host's, and it has no
// record locks and no open lock. Outside the host's change group each
// change is a transaction of its own, in the host's turn.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_PART_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_PART_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/isam/engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace blz::isam {

class SqlitePart;

// What a part needs of the open file that holds it.
class SqliteHost {
 public:
  virtual ~SqliteHost() = default;
  virtual sqlite3* connection() = 0;
  virtual bool writable() const = 0;
  virtual bool in_group() const = 0;
  // Steps the bound statement `st` as a change of the host's own: inside
  // the open group, or in a write transaction of its own in the writers'
  // turn. SQLITE_DONE or the SQLite error; `*changed`: it changed a row.
  virtual int run_change(sqlite3_stmt* st, bool* changed) = 0;
  // Runs the SQL script `sql` the same way (`*changed` is left true when
  // it ran).
  virtual int run_script(const std::string& sql) = 0;
  virtual std::optional<std::uint64_t> shared_changes() const = 0;
  // The words for an SQLite result (sqlite3_errmsg) and its cause, as the
  // host keeps them.
  virtual void note_failure(int rc, std::string* text,
                            std::string* cause) = 0;
  // A part opened or closed: the host closes its open parts before its
  // connection.
  virtual void part_opened(SqlitePart* part) = 0;
  virtual void part_closed(SqlitePart* part) = 0;
};

std::unique_ptr<Engine> make_sqlite_part(SqliteHost& host,
                                         const std::string& name,
                                         const FileDescription& description);

// Called by the host as it closes: the part lets go of its statements and
// answers kFailed from then on.
void detach_sqlite_part(SqlitePart* part);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_PART_H_
