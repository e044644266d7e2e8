#include "directory/bankfile/directory_store.h"

#include <cstdlib>

namespace blz::directory {

isam::Store directory_store() {
  const char* database = std::getenv(kDatabaseSetting);
  return isam::Store{database != nullptr ? database : ""};
}

}  // namespace blz::directory
