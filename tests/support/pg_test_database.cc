#include "pg_test_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

namespace blz::testing {
namespace {

// Runs `sql` over a new connection; "" or the error.
std::string run(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  PQfinish(c);
  return error;
}

}  // namespace

bool PgCluster::read(const std::string& dir) {
  std::ifstream in(dir + "/env");
  if (!in) return false;
  folder = dir;
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "PG_PORT") port = value;
    if (key == "PG_SOCKET") socket = value;
    if (key == "PG_ADMIN") admin = value;
    if (key == "PG_BIN") bin = value;
    if (key == "PG_SCRIPT") script = value;
  }
  return !port.empty() && !socket.empty() && !admin.empty();
}

std::string PgCluster::conninfo(const std::string& database, bool tcp,
                                const std::string& user) const {
  return std::string("host=") + (tcp ? "127.0.0.1" : socket) + " port=" + port +
         " user=" + (user.empty() ? admin : user) + " dbname=" + database;
}

bool server_configured() {
  const char* d = std::getenv("BLZ_TEST_PG");
  if (d == nullptr || d[0] == '\0') return false;
  return !std::ifstream(std::string(d) + "/skipped").good();
}

TestDatabase::TestDatabase() {
  const char* folder = std::getenv("BLZ_TEST_PG");
  if (folder == nullptr || !cluster_.read(folder)) {
    error_ = "no test server (BLZ_TEST_PG)";
    return;
  }
  static std::atomic<int> counter{0};
  std::random_device random;
  name_ = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
          "_" + std::to_string(random() % 100000);
  error_ = run(cluster_.conninfo("postgres", false),
               "CREATE DATABASE " + name_ + " TEMPLATE template0");
}

TestDatabase::~TestDatabase() {
  if (!ok()) return;
  run(cluster_.conninfo("postgres", false),
      "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

std::string TestDatabase::conninfo(bool tcp) const {
  return cluster_.conninfo(name_, tcp);
}

std::string TestDatabase::exec(const std::string& sql) const {
  return run(conninfo(false), sql);
}

}  // namespace blz::testing
