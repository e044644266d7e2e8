#include "app/shipped_edition.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/runtime/runtime.h"

namespace blz::app {

std::vector<std::string> shipped_edition_places() {
  // Normalised, as messages and the summary show them.
  auto in = [](const std::string& folder) {
    return (std::filesystem::path(folder) / BLZ_SHIPPED_EDITION)
        .lexically_normal()
        .string();
  };
  return {in(runtime::program_folder()), in(runtime::data_folder())};
}

std::string shipped_edition_path() {
  for (const std::string& path : shipped_edition_places()) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return "";
}

}  // namespace blz::app
