// The Bundesbank edition that ships with the program (BLZ_SHIPPED_EDITION,
// "bundesbank-blz-2022-12-22.txt"): in the program folder of a build tree,
// in the data folder (<datadir>/blzwahl) of an installation. It is looked
// for there only, never in the current folder, so that a file a user finds
// in a folder cannot pass for it.
#ifndef BLZ_APP_SHIPPED_EDITION_H_
#define BLZ_APP_SHIPPED_EDITION_H_

#include <string>
#include <vector>

namespace blz::app {

// Its date as the program names it ("22.12.2022").
inline constexpr const char* kShippedEditionDate = BLZ_SHIPPED_EDITION_DATE;

// The places it is looked for, in that order.
std::vector<std::string> shipped_edition_places();
// The first of them that is a regular file; "" when none is.
std::string shipped_edition_path();

}  // namespace blz::app

#endif  // BLZ_APP_SHIPPED_EDITION_H_
