#include "app/handed_on_directory.h"

#include <cstdlib>

#include "directory/bankfile/bank_file.h"
#include "platform/runtime/runtime.h"

namespace blz::app {
namespace {

constexpr const char* kSharedName = "BLZIDD";

directory::OpenBankFile* slot() {
  return static_cast<directory::OpenBankFile*>(runtime::attach_shared_object(
      kSharedName,
      [] { return static_cast<void*>(new directory::OpenBankFile); }));
}

}  // namespace

void hand_on_bank_file() {
  *slot() = directory::take_open_bank_file();
  // A run that ends before the dialog takes it (or without returning from
  // the call) closes it still, so that the file is one file again.
  static const bool closed_at_exit =
      std::atexit([] { close_handed_on_bank_file(); }) == 0;
  (void)closed_at_exit;
}

bool take_handed_on_bank_file() {
  auto* handed = static_cast<directory::OpenBankFile*>(
      runtime::find_shared_object(kSharedName));
  if (handed == nullptr || handed->file == nullptr) return false;
  const bool taken = directory::adopt_open_bank_file(*handed);
  handed->file.reset();  // one not taken is closed: the program opens anew
  return taken;
}

void close_handed_on_bank_file() {
  auto* handed = static_cast<directory::OpenBankFile*>(
      runtime::find_shared_object(kSharedName));
  if (handed != nullptr) handed->file.reset();
}

}  // namespace blz::app
