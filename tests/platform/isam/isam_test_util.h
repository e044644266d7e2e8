// Helpers for the indexed-file tests: a scratch folder and small records.
#ifndef BLZ_TESTS_ISAM_ISAM_TEST_UTIL_H_
#define BLZ_TESTS_ISAM_ISAM_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/isam/indexed_file.h"

namespace blz::isam::testing {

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
