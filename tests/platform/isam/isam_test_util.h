// Helpers for the indexed-file tests: a scratch folder and small records.
#ifndef BLZ_TESTS_ISAM_ISAM_TEST_UTIL_H_
#define BLZ_TESTS_ISAM_ISAM_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pg_test_database.h"
#include "platform/isam/indexed_file.h"

namespace blz::isam::testing {

// Runs `body` in a child process (its umask and ids are its own) and gives
// back what it reports: "" when all went well.
inline std::string in_child(const std::function<std::string()>& body) {
  int p[2];
  if (pipe(p) != 0) return "no pipe";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    std::string result = body();
    if (result.empty()) result = "ok";
    ssize_t n = ::write(p[1], result.data(), result.size());
    (void)n;
    _exit(0);
  }
  close(p[1]);
  std::string result;
  char buf[256];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
    result.append(buf, n);
  close(p[0]);
  waitpid(pid, nullptr, 0);
  if (result.empty()) return "the child died";
  return result == "ok" ? "" : result;
}

// The engines the contract tests run against, from one table of cases.
enum class EngineKind { kSqlite, kPostgres };

inline std::string engine_name(EngineKind e) {
  return e == EngineKind::kSqlite ? "SQLite" : "PostgreSQL";
}

// The store of one test: an SQLite file, or a database of its own on the
// tests' server.
class TestStore {
 public:
  explicit TestStore(EngineKind engine) : engine_(engine) {
    if (engine == EngineKind::kPostgres && blz::testing::server_configured()) {
      database_.emplace();
      store_ = Store(database_->conninfo());
    }
  }
  // Empty when usable; "skip" when there is no server; else what failed.
  std::string problem() const {
    if (engine_ == EngineKind::kSqlite) return "";
    if (!database_) return "skip";
    return database_->ok() ? "" : database_->error();
  }
  const Store& store() const { return store_; }
  bool on_postgres() const { return engine_ == EngineKind::kPostgres; }
  const blz::testing::TestDatabase& database() const { return *database_; }

 private:
  EngineKind engine_;
  std::optional<blz::testing::TestDatabase> database_;
  Store store_;
};

// A test run for each engine: GetParam() is the engine, store() its store.
class EngineTest : public ::testing::TestWithParam<EngineKind> {
 protected:
  void SetUp() override {
    const std::string p = test_store_.problem();
    if (p == "skip") GTEST_SKIP() << "no PostgreSQL test server";
    ASSERT_EQ(p, "");
  }
  const Store& store() const { return test_store_.store(); }
  bool on_postgres() const { return test_store_.on_postgres(); }
  const blz::testing::TestDatabase& database() const {
    return test_store_.database();
  }

 private:
  TestStore test_store_{GetParam()};
};

// INSTANTIATE_TEST_SUITE_P's name for each engine.
inline std::string engine_case_name(
    const ::testing::TestParamInfo<EngineKind>& info) {
  return engine_name(info.param);
}

#define BLZ_FOR_EACH_ENGINE(suite)                                    \
  INSTANTIATE_TEST_SUITE_P(                                           \
      Engines, suite,                                                 \
      ::testing::Values(::blz::isam::testing::EngineKind::kSqlite,    \
                        ::blz::isam::testing::EngineKind::kPostgres), \
      ::blz::isam::testing::engine_case_name)

// Records of 20 bytes: prime key bytes 0-3, alternate key bytes 4-9, the
// rest payload.
// Variable-length records of 12 to 5008 bytes keyed by their first 12 (the
// shape of a mask library).
inline FileDescription variable_description() {
  return FileDescription{12, 5008, KeySpec{0, 12}, std::nullopt};
}

inline FileDescription small_description() {
  return FileDescription{20, 20, KeySpec{0, 4}, KeySpec{4, 6}};
}

inline std::string record(std::string prime, std::string alternate,
                          std::string payload = "") {
  prime.resize(4, ' ');
  alternate.resize(6, ' ');
  payload.resize(10, '.');
  return prime + alternate + payload;
}

inline std::string status(const IndexedFile& f) { return f.status().str(); }

// A fresh folder under the test's temp dir, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "isamXXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace blz::isam::testing

#endif  // BLZ_TESTS_ISAM_ISAM_TEST_UTIL_H_
