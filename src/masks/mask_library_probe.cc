#include "masks/mask_library_probe.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/formslib/form_format.h"
#include "masks/mask_library.h"
#include "masks/mask_library_file.h"
#include "masks/shared_mask_file.h"
#include "platform/formslib/form_reader.h"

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

// Whether the mask data (the 4096 bytes after the name) is a form the
// forms library reads whole: not all spaces, every element sound.
bool sound_form(const char* data) {
  const std::string_view form(data, forms::kFormBytes);
  if (form.find_first_not_of(' ') == std::string_view::npos) return false;
  return formslib::FormReader(data, forms::kFormBytes).valid();
}

}  // namespace

MaskLibraryProbe probe_mask_library() {
  MaskLibraryProbe probe;
  probe.path = locate_mask_library();
  SharedMaskFile& shared = shared_mask_file();
  if (shared.file != nullptr && shared.file->is_open()) {
    // Another program of the run has it open: looked at on its own.
    isam::IndexedFile own(probe.path, mask_library_description());
    probe.status =
        own.open(isam::OpenMode::kInput, isam::Sharing::kWithoutLocks);
    if (probe.opens()) probe.variants = list_variants(own);
    return probe;
  }
  // Opened as FLIB and left open for the dialog's start (shared.handed_on).
  shared.file =
      std::make_unique<isam::IndexedFile>(probe.path, shared.description);
  isam::IndexedFile& file = *shared.file;
  probe.status =
      file.open(isam::OpenMode::kInput, isam::Sharing::kWithoutLocks);
  if (!probe.opens()) return probe;
  probe.variants = list_variants(file);
  file.commit();
  shared.handed_on = true;
  return probe;
}

std::vector<std::string> masks_of_dialog(char variant) {
  std::vector<std::string> names;
  for (const char* stem : {"blz-wahl", "blz-show", "blz-such"})
    names.push_back(stem + std::string(1, variant));
  names.insert(names.end(), std::begin(kSharedMaskNames),
               std::end(kSharedMaskNames));
  return names;
}

namespace {

// check_masks on a library open for input.
MaskFault check_open_masks(isam::IndexedFile& file,
                           const std::vector<std::string>& names) {
  MaskFault fault;
  std::vector<char> record(kMaskLibraryMaxRecord);
  for (const std::string& name : names) {
    std::memset(record.data(), ' ', record.size());
    std::memcpy(record.data(), name.data(),
                std::min(name.size(), kMaskNameLength));
    const isam::Status read = file.read(isam::KeyRef::kPrime, record.data());
    fault.mask = name;
    if (read[0] == '2') {
      fault.kind = MaskFault::Kind::kMissing;
    } else if (read[0] != '0') {
      fault.kind = MaskFault::Kind::kUnreadable;
      fault.status = read;
    } else if (!sound_form(record.data() + kMaskNameLength)) {
      fault.kind = MaskFault::Kind::kDamaged;
    }
    if (fault.kind != MaskFault::Kind::kNone) break;
  }
  if (fault.kind == MaskFault::Kind::kNone) fault.mask.clear();
  return fault;
}

}  // namespace

MaskFault check_masks(const std::string& path,
                      const std::vector<std::string>& names) {
  isam::IndexedFile file(path, mask_library_description());
  const isam::Status opened =
      file.open(isam::OpenMode::kInput, isam::Sharing::kWithoutLocks);
  if (compare_text(opened.view(), "02") > 0) {
    MaskFault fault;
    fault.kind = MaskFault::Kind::kUnreadable;
    fault.status = opened;
    fault.mask = names.empty() ? "" : names.front();
    return fault;
  }
  MaskFault fault = check_open_masks(file, names);
  file.close();
  return fault;
}

MaskFault check_masks(const MaskLibraryProbe& probe,
                      const std::vector<std::string>& names) {
  SharedMaskFile& shared = shared_mask_file();
  if (shared.handed_on && shared.file != nullptr && shared.file->is_open() &&
      shared.file->path() == probe.path)
    return check_open_masks(*shared.file, names);
  return check_masks(probe.path, names);
}

}  // namespace blz::masks
