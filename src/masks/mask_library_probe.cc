#include "masks/mask_library_probe.h"

#include <cstring>
#include <memory>
#include <vector>

#include "masks/mask_library.h"
#include "masks/mask_library_file.h"
#include "masks/shared_mask_file.h"

namespace blz::masks {
namespace {

constexpr std::string_view kListStem = "blz-wahl";

// The variants of the list masks in `file`, open.
std::string list_variants(isam::IndexedFile& file) {
  std::string variants;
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
        variants += name[kListStem.size()];
    }
  }
  return variants;
}

}  // namespace

MaskLibraryProbe probe_mask_library() {
  MaskLibraryProbe probe;
  probe.path = locate_mask_library();
  SharedMaskFile& shared = shared_mask_file();
  if (shared.file != nullptr && shared.file->is_open()) {
    // Another program of the run has it open: looked at on its own.
    isam::IndexedFile own(probe.path, mask_library_description());
    probe.status = own.open(isam::OpenMode::kInput, isam::Sharing::kShared);
    if (probe.opens()) probe.variants = list_variants(own);
    return probe;
  }
  // Opened as FLIB and left open for the dialog's start (shared.handed_on).
  shared.file =
      std::make_unique<isam::IndexedFile>(probe.path, shared.description);
  isam::IndexedFile& file = *shared.file;
  probe.status = file.open(isam::OpenMode::kInput, isam::Sharing::kShared);
  if (!probe.opens()) return probe;
  probe.variants = list_variants(file);
  file.commit();
  shared.handed_on = true;
  return probe;
}

}  // namespace blz::masks
