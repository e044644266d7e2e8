#include "platform/isam/engine.h"

#include "platform/isam/sqlite_engine.h"

namespace blz::isam {

std::unique_ptr<Engine> make_engine(const std::string& path,
                                    const FileDescription& description) {
  return make_sqlite_engine(path, description);
}

}  // namespace blz::isam
