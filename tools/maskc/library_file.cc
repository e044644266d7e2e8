#include "library_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "masks/mask_library_file.h"
#include "platform/isam/indexed_file.h"

namespace blz::maskc {
namespace {

namespace fs = std::filesystem;

void remove_quietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The new file and whatever the engine keeps beside it while it is open.
void remove_companions(const std::string& path) {
  for (const char* suffix : {".lck", "-journal", "-wal", "-shm"})
    remove_quietly(path + suffix);
}

std::string status_text(const isam::Status& s) { return s.str(); }

}  // namespace

bool write_mask_library(const std::string& path,
                        const std::vector<CompiledMask>& masks,
                        std::string& error) {
  const std::string temp = path + ".new";
  remove_quietly(temp);
  remove_companions(temp);
  bool ok = true;
  {
    isam::IndexedFile file(temp, masks::mask_library_description());
    isam::Status s =
        file.open(isam::OpenMode::kOutput, isam::Sharing::kExclusive);
    if (s[0] != '0') {
      error = "cannot create " + temp + " (status " + status_text(s) + ")";
      ok = false;
    }
    for (std::size_t i = 0; ok && i < masks.size(); ++i) {
      std::string record = masks[i].record();
      s = file.write(record.data(), record.size());
      if (s[0] != '0') {
        error = "cannot write mask '" + masks[i].form.name + "' (status " +
                status_text(s) + ")";
        ok = false;
      }
    }
    if (file.is_open()) {
      s = file.close();
      if (ok && s[0] != '0') {
        error = "cannot close " + temp + " (status " + status_text(s) + ")";
        ok = false;
      }
    }
  }
  remove_companions(temp);
  if (ok) {
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
      error = "cannot rename " + temp + " to " + path + ": " + ec.message();
      ok = false;
    }
  }
  if (!ok) remove_quietly(temp);
  return ok;
}

}  // namespace blz::maskc
