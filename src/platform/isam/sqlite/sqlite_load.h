// How the SQLite engine runs a load (Engine::begin_load): many change groups
// in a row whose commits reach the medium together at its end.
//
// Only a file in WAL mode is loaded so. There, SQLite's synchronous=NORMAL
// leaves out the sync of the write-ahead log at each commit and nothing
// else: the log is still synced before every checkpoint copies it into the
// database, the database after every completed checkpoint, and the log's
// header whenever the log begins again. A file in WAL mode stays whole at
// NORMAL through any crash or power loss; what it may lose there are the
// last commits, the groups after the last sync of the log, which for a
// load is the same as having been stopped at an earlier group. (At NORMAL
// a rollback journal could be damaged on a power loss: such a file keeps
// FULL.) The load's groups run at NORMAL; every other change stays at FULL.
//
// The end of the load copies the log back as far as no reader still needs
// it (which the last user's close would do otherwise, or, while others
// have the file open, their next change), then syncs the write-ahead log:
// every commit of the load is then either in the log, whole and synced, or
// was copied into the database by a completed checkpoint, which synced the
// database before the log could begin again over it. So once end_load
// says kOk, nothing of the load waits for the medium.
//
// Checkpoints: each one syncs the log and the database, and a load writes
// far more than SQLite's 1000 pages between two of them; during a load the
// log is copied back at 16384 pages (64 MiB of 4 KiB pages) instead, which
// bounds the log (beyond the one group that may pass the mark) and leaves
// a reader of the file as it was: a checkpoint never waits for a reader,
// it copies what no reader still needs and leaves the rest for the next.
//
// Statement journals: a statement of many rows into a table with unique
// keys keeps the pages it changes in a statement journal, so that a
// duplicate key undoes that statement alone; beyond 64 KiB SQLite writes
// it into a temporary file (at a million banks about as many bytes again
// as the database). A load's groups keep them in memory (temp_store=
// MEMORY), one statement's worth at a time; the key index is made
// outside them, so that its sort still spills to disk.
#ifndef BLZ_PLATFORM_ISAM_SQLITE_SQLITE_LOAD_H_
#define BLZ_PLATFORM_ISAM_SQLITE_SQLITE_LOAD_H_

#include <sqlite3.h>

namespace blz::isam {

// Pages of write-ahead log after which a commit during a load copies the
// log into the database.
inline constexpr int kLoadCheckpointPages = 16384;

// Whether the open database `db` is in WAL mode.
bool in_wal_mode(sqlite3* db);

// The connection's pages of log before a checkpoint (PRAGMA
// wal_autocheckpoint), or -1 when it cannot be read.
int checkpoint_pages(sqlite3* db);
// Sets them; SQLITE_OK or SQLite's error.
int set_checkpoint_pages(sqlite3* db, int pages);

// Sets the connection up for a group of the load (`on`: synchronous=NORMAL,
// statement journals in memory) or back as for every other change (FULL,
// temporary files on disk), outside a transaction; SQLITE_OK or SQLite's
// error.
int set_load_group(sqlite3* db, bool on);

// Copies what the write-ahead log of `db` holds into the database as far
// as no reader still needs it (a passive checkpoint: it never waits, and
// a reader is never stopped), so that the log a load leaves behind while
// others have the file open is not copied back at the next user's first
// change. What it cannot copy stays in the log, which stays valid: its
// outcome is not the load's.
void copy_log_back(sqlite3* db);

// Syncs the write-ahead log of `db` as a commit at FULL would (through
// SQLite's own file, so that a new log's folder is synced too):
// SQLITE_OK, also when the connection has no log open; else SQLite's
// error, with `*os_error` the system's error of the failed sync.
int sync_write_ahead_log(sqlite3* db, int* os_error);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_SQLITE_SQLITE_LOAD_H_
