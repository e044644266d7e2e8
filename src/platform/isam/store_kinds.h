// The kinds of store, each with its engine: one table (store_kinds.cc).
//
// Adding an engine is its folder and one entry in the table: the name of
// its kind, which settings name it, what its stores do, how it makes the
// engine of a file and how it checks a setting before anything is opened.
#ifndef BLZ_PLATFORM_ISAM_STORE_KINDS_H_
#define BLZ_PLATFORM_ISAM_STORE_KINDS_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/isam/engine.h"
#include "platform/isam/store.h"

namespace blz::isam {

struct StoreKind {
  std::string_view name;
  // Whether a setting names a store of this kind. The table is asked in
  // its order; the first kind that claims a setting is its kind.
  bool (*claims)(std::string_view setting);
  bool keeps_files_beside_path;
  bool can_be_copied_into;
  // The engine for the indexed file at `path` in the store `setting` names.
  std::unique_ptr<Engine> (*make_engine)(const std::string& path,
                                         const FileDescription& description,
                                         const std::string& setting);
  // store_problem and store_library_problem of this kind (null: none).
  std::string (*problem)(const std::string& setting);
  std::string (*library_problem)();
};

// The kind that claims `setting`.
const StoreKind& store_kind_of(std::string_view setting);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_STORE_KINDS_H_
