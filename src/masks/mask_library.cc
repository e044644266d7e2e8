// The mask library: opening, closing, loading and showing masks.
#include "masks/mask_library.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "masks/mask_fields.h"
#include "masks/mask_library_file.h"
#include "masks/shared_mask_file.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::masks {
namespace {

constexpr std::size_t kNameBytes = 12;

SharedMaskFile* attached = nullptr;

void* make_shared_mask_file() {
  auto* f = new SharedMaskFile;
  std::memset(f->record, ' ', sizeof f->record);
  f->description = masks::mask_library_description();
  return f;
}

// The name as the not-found message shows it: up to its first two spaces
// in a row, or all 12 characters.
std::string_view shown_name(const Text<12>& name) {
  std::string_view v = name.view();
  std::size_t pair = v.find("  ");
  return pair == std::string_view::npos ? v : v.substr(0, pair);
}

}  // namespace

MaskFields& mask_fields() {
  static MaskFields fields;
  return fields;
}

void reset_mask_fields() { mask_fields() = MaskFields{}; }

Text<2>& library_status() { return mask_fields().library_status; }
Text<64>& library_name() { return mask_fields().library_name; }

void attach_mask_library() {
  attached = static_cast<SharedMaskFile*>(
      runtime::attach_shared_object(kSharedFileName, make_shared_mask_file));
}

SharedMaskFile& shared_mask_file() {
  if (attached == nullptr) attach_mask_library();
  return *attached;
}

std::string locate_mask_library() {
  if (const char* set = std::getenv("BLZ_MASK_LIBRARY"); set && *set)
    return set;
  const std::string name(library_name().trimmed());
  const std::string found = runtime::find_data_file(name);
  return found.empty() ? name : found;  // opening it reports it missing
}

std::vector<std::string> mask_library_places() {
  if (const char* set = std::getenv("BLZ_MASK_LIBRARY"); set && *set)
    return {set};
  return runtime::data_file_places(library_name().trimmed());
}

void open_mask_library() {
  SharedMaskFile& f = shared_mask_file();
  library_name() = "ueber.frm";
  if (f.handed_on) {
    // Opened by the command's look at it, for this very open.
    f.handed_on = false;
    if (f.file != nullptr && f.file->is_open()) {
      if (f.file->path() == locate_mask_library()) {
        library_status() = isam::kOk;
        return;
      }
      f.file->close();  // another library than this one opens
    }
  }
  if (f.file == nullptr || !f.file->is_open())
    f.file = std::make_unique<isam::IndexedFile>(locate_mask_library(),
                                                 f.description);
  // Shared with every other reader; reads take no locks, and nothing is
  // made beside the library (it may lie in a folder of the system).
  library_status() =
      f.file->open(isam::OpenMode::kInput, isam::Sharing::kWithoutLocks);
}

void close_mask_library() {
  SharedMaskFile& f = shared_mask_file();
  library_status() = f.file != nullptr ? f.file->close() : isam::kNotOpen;
}

void load_mask() {
  SharedFields& s = shared();
  dialog::DialogFields& d = dialog::dialog();
  dialog::check_zone();
  if (s.forms_status == "99") return;
  SharedMaskFile& f = shared_mask_file();
  char* record = f.record;
  std::memcpy(record, s.mask_name.data(), kNameBytes);
  std::memset(record + kNameBytes, ' ', forms::kFormBytes);
  library_status() = f.file != nullptr
                         ? f.file->read(isam::KeyRef::kPrime, record)
                         : isam::kNotOpen;
  if (library_status()[0] == '2') {
    std::string text = "Maske: '";
    text += shown_name(s.mask_name);
    text += "' nicht gefunden";
    dialog::show_message_text(text);
    // The stand-by form: an empty form of one cell.
    record[kNameBytes] = 0x01;
    record[kNameBytes + 1] = 0x01;
    std::memset(record + kNameBytes + 2, ' ', forms::kFormBytes - 2);
  }
  dialog::ZoneEntry* e = dialog::current_zone_entry();
  if (e == nullptr) return;
  if (e->start != 0) dialog::free_zone_form();
  std::memcpy(d.zone_form.data(), record + kNameBytes, forms::kFormBytes);
  dialog::store_zone_form();
  e->mask_name.assign(std::string_view(record, kNameBytes));
  e->position = s.mask_position;
  dialog::lib::fdfindstart();
  if (compare_text(library_status().view(), "02") > 0) s.forms_status = "99";
}

void show_mask() { dialog::show_zone(); }

void show_mask_in_next_zone(std::string_view name, std::string_view position) {
  SharedFields& s = shared();
  s.current_zone.add(1);
  s.mask_name = name;
  s.mask_position = position;
  load_mask();
  show_mask();
  // The release of a click in the list keeps the clicked column for the
  // next entry; that is the list's, not a new mask's.
  dialog::dialog().resume_place = "00";
}

void release_mask_of_sub_dialog() {
  dialog::release_mask();
  shared().current_zone.add(-1);
}

}  // namespace blz::masks
