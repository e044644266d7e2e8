// A store is made once from its setting and tells what it does; the kind
// comes from the table of kinds.
#include "platform/isam/store.h"

#include <gtest/gtest.h>

#include <string>

namespace blz::isam {
namespace {

struct StoreCase {
  std::string setting;
  std::string kind;
  bool beside_path;
  bool copied_into;
};

TEST(StoreTest, TheSettingNamesTheKindAndWhatItsStoresDo) {
  const StoreCase cases[] = {
      {"", "file", true, false},
      {"host=db1 dbname=blz user=blz", "postgresql", false, true},
      {"postgresql:///blz?host=/run/pg", "postgresql", false, true},
      {"blz", "postgresql", false, true},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.setting);
    const Store s(c.setting);
    EXPECT_EQ(s.kind_name(), c.kind);
    EXPECT_EQ(s.setting(), c.setting);
    EXPECT_EQ(s.keeps_files_beside_path(), c.beside_path);
    EXPECT_EQ(s.can_be_copied_into(), c.copied_into);
  }
}

TEST(StoreTest, TheLocalFileIsTheDefaultAndNeedsNothing) {
  EXPECT_EQ(Store(), Store(""));
  EXPECT_FALSE(Store() == Store("blz"));
  EXPECT_FALSE(Store("blz") == Store("dbname=blz"));
  EXPECT_EQ(store_problem(Store()), "");
  EXPECT_EQ(store_library_problem(Store()), "");
}

}  // namespace
}  // namespace blz::isam
