#include "masks/mask_library_probe.h"

#include <cstring>
#include <vector>

#include "masks/mask_library.h"
#include "masks/mask_library_file.h"

namespace blz::masks {
namespace {

constexpr std::string_view kListStem = "blz-wahl";

}  // namespace

MaskLibraryProbe probe_mask_library() {
  MaskLibraryProbe probe;
  probe.path = locate_mask_library();
  isam::IndexedFile file(probe.path, mask_library_description());
  probe.status = file.open(isam::OpenMode::kInput, isam::Sharing::kShared);
  if (!probe.opens()) return probe;
  // The list masks are "blz-wahl", one character, three spaces: read from
  // the lowest such name on.
  std::vector<char> record(kMaskLibraryMaxRecord, ' ');
  std::memcpy(record.data(), kListStem.data(), kListStem.size());
  std::memset(record.data() + kListStem.size(), '\0',
              kMaskNameLength - kListStem.size());
  if (file.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                 record.data(), kMaskNameLength)[0] == '0') {
    while (file.read_next(record.data())[0] == '0') {
      const std::string_view name(record.data(), kMaskNameLength);
      if (name.substr(0, kListStem.size()) != kListStem) break;
      if (name.substr(kListStem.size() + 1) == "   ")
        probe.variants += name[kListStem.size()];
    }
  }
  file.close();
  return probe;
}

}  // namespace blz::masks
