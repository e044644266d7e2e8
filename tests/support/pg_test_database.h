// A PostgreSQL database of its own for one test, on the throwaway server
// that the tests start (tests/support/pg_cluster.sh, the CTest fixture
// "postgres"): created at construction, dropped with everything in it at
// destruction.
//
// The server is found through the setting BLZ_TEST_PG (the cluster's
// folder), which CTest gives the tests that need it. Without the setting,
// or where the cluster's start found no server programs (and skipped), there
// is no server: server_configured() is false and the test skips. With it, a
// server that cannot be reached is a failure.
#ifndef BLZ_TESTS_SUPPORT_PG_TEST_DATABASE_H_
#define BLZ_TESTS_SUPPORT_PG_TEST_DATABASE_H_

#include <string>

namespace blz::testing {

// The cluster as pg_cluster.sh describes it in its folder.
struct PgCluster {
  std::string folder;
  std::string port;
  std::string socket;  // the socket folder
  std::string admin;   // the superuser
  std::string bin;     // the server's programs (pg_ctl, psql)
  std::string script;  // pg_cluster.sh

  // Reads `folder`/env; false when it is not there.
  bool read(const std::string& folder);
  // A connection string for `database`: over TCP to 127.0.0.1, or over the
  // unix socket.
  std::string conninfo(const std::string& database, bool tcp = true,
                       const std::string& user = "") const;
};

bool server_configured();

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // False (with the reason in error()) when it could not be made.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  const PgCluster& cluster() const { return cluster_; }

  // Connection strings: as the superuser, over TCP by default.
  std::string conninfo(bool tcp = true) const;

  // Runs SQL in this database as the superuser; "" or the server's error.
  std::string exec(const std::string& sql) const;

 private:
  PgCluster cluster_;
  std::string name_;
  std::string error_;
};

}  // namespace blz::testing

#endif  // BLZ_TESTS_SUPPORT_PG_TEST_DATABASE_H_
