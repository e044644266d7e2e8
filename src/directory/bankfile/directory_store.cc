#include "directory/bankfile/directory_store.h"

#include <cstdlib>
#include <string_view>

namespace blz::directory {

isam::Store directory_store() {
  const char* database = std::getenv(kDatabaseSetting);
  return isam::Store(database != nullptr ? database : "");
}

void use_database_option(const std::string& conninfo) {
  setenv(kDatabaseSetting, conninfo.c_str(), 1);
  setenv(kDatabaseOriginSetting, kDatabaseOption, 1);
}

std::string database_origin() {
  const char* origin = std::getenv(kDatabaseOriginSetting);
  if (origin != nullptr && std::string_view(origin) == kDatabaseOption)
    return kDatabaseOption;
  return kDatabaseSetting;
}

}  // namespace blz::directory
