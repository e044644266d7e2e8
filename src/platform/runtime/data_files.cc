// The data files of the programs: the mask library, the help texts.
#include <sys/stat.h>

#include <string>

#include "platform/runtime/runtime.h"

namespace blz::runtime {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string data_folder() {
  // BLZ_PROGRAMS_TO_DATA: the data folder as seen from the installed program
  // folder ("../../share/blzwahl", "../../../share/blzwahl", ...).
  return program_folder() + "/" + BLZ_PROGRAMS_TO_DATA;
}

std::vector<std::string> data_file_places(std::string_view name) {
  if (name.empty()) return {};
  const std::string file(name);
  if (file.find('/') != std::string::npos) return {file};
  return {program_folder() + "/" + file, data_folder() + "/" + file};
}

std::string find_data_file(std::string_view name) {
  for (const std::string& path : data_file_places(name))
    if (is_regular_file(path)) return path;
  return "";
}

}  // namespace blz::runtime
