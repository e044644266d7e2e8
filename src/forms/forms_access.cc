#include "forms/forms_access.h"

#include <memory>

#include "forms/forwarding_forms.h"
#include "platform/runtime/runtime.h"

namespace blz::forms {
namespace {

// The library handed in with use_forms, one slot for the whole process.
struct HandedIn {
  FormsLibrary* library = nullptr;
};

HandedIn& handed_in() {
  static HandedIn* slot = static_cast<HandedIn*>(runtime::attach_shared_object(
      "blz.forms-library", [] { return static_cast<void*>(new HandedIn); }));
  return *slot;
}

// This program's forwarding library over formdlg.so.
std::unique_ptr<FormsLibrary>& loaded() {
  static std::unique_ptr<FormsLibrary> library;
  return library;
}

void run_handed_in_fdexp() {
  if (FormsLibrary* library = handed_in().library) library->fdexp();
}

}  // namespace

FormsLibrary* current_forms() {
  if (FormsLibrary* library = handed_in().library) return library;
  return loaded().get();
}

void use_forms(FormsLibrary* library) { handed_in().library = library; }

bool load_forms() {
  if (loaded() == nullptr) loaded() = load_forwarding_forms();
  return loaded() != nullptr;
}

bool forms_in_process() { return runtime::program_in_process("formdlg"); }

ExitRoutine forms_exit_routine() {
  if (handed_in().library != nullptr) return run_handed_in_fdexp;
  if (loaded() != nullptr) return loaded_fdexp();
  return nullptr;
}

}  // namespace blz::forms
