#include "platform/isam/engine.h"

#include "platform/isam/pg_engine.h"
#include "platform/isam/sqlite_engine.h"

namespace blz::isam {

std::unique_ptr<Engine> make_engine(const std::string& path,
                                    const FileDescription& description,
                                    const Store& store) {
  if (store.in_database()) {
    return make_pg_engine(path, description, store.database);
  }
  return make_sqlite_engine(path, description);
}

}  // namespace blz::isam
