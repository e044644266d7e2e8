#include "platform/isam/store_kinds.h"

#include <iterator>

#include "platform/isam/postgres/pg_engine.h"
#include "platform/isam/sqlite/sqlite_engine.h"

namespace blz::isam {
namespace {

std::unique_ptr<Engine> sqlite_for(const std::string& path,
                                   const FileDescription& description,
                                   const std::string& /*setting*/) {
  return make_sqlite_engine(path, description);
}

// The registered kinds, asked in this order: the local file (the empty
// setting), then a database on a PostgreSQL server (any other setting).
const StoreKind kKinds[] = {
    {"file", [](std::string_view s) { return s.empty(); }, true, false,
     sqlite_for, nullptr, nullptr},
    {"postgresql", [](std::string_view) { return true; }, false, true,
     make_pg_engine, pg_conninfo_problem, pg_library_problem},
};

}  // namespace

const StoreKind& store_kind_of(std::string_view setting) {
  for (const StoreKind& k : kKinds) {
    if (k.claims(setting)) return k;
  }
  return kKinds[std::size(kKinds) - 1];
}

Store::Store() : kind_(&store_kind_of("")) {}

Store::Store(std::string setting)
    : setting_(std::move(setting)), kind_(&store_kind_of(setting_)) {}

std::string_view Store::kind_name() const { return kind_->name; }
bool Store::keeps_files_beside_path() const {
  return kind_->keeps_files_beside_path;
}
bool Store::can_be_copied_into() const { return kind_->can_be_copied_into; }

std::string store_problem(const Store& store) {
  const StoreKind& k = store.kind();
  return k.problem != nullptr ? k.problem(store.setting()) : std::string();
}

std::string store_library_problem(const Store& store) {
  const StoreKind& k = store.kind();
  return k.library_problem != nullptr ? k.library_problem() : std::string();
}

std::unique_ptr<Engine> make_engine(const std::string& path,
                                    const FileDescription& description,
                                    const Store& store) {
  return store.kind().make_engine(path, description, store.setting());
}

}  // namespace blz::isam
