#include "forms/forwarding_forms.h"

#include "platform/runtime/runtime.h"

namespace blz::forms {
namespace {

// One pointer per entry point of formdlg.h, in its order.
struct Entries {
// NOLINTBEGIN(bugprone-macro-parentheses): the name is a declarator here.
#define BLZ_FORMS_ENTRY(name, params, args) \
  int (*name)(BLZ_FORMS_PARAMETERS params) = nullptr;
  BLZ_FORMS_OPERATIONS(BLZ_FORMS_ENTRY)
#undef BLZ_FORMS_ENTRY
  // NOLINTEND(bugprone-macro-parentheses)
  void (*fdexp)() = nullptr;
};

constexpr const char* kProgram = "formdlg";

template <typename F>
bool resolve(F& fn, const char* symbol) {
  fn = reinterpret_cast<F>(runtime::find_symbol(kProgram, symbol));
  return fn != nullptr;
}

bool resolve_all(Entries& e) {
#define BLZ_FORMS_RESOLVE(name, params, args) \
  if (!resolve(e.name, #name)) return false;
  BLZ_FORMS_OPERATIONS(BLZ_FORMS_RESOLVE)
#undef BLZ_FORMS_RESOLVE
  return resolve(e.fdexp, "fdexp");
}

class ForwardingForms final : public FormsLibrary {
 public:
  explicit ForwardingForms(const Entries& e) : e_(e) {}

#define BLZ_FORMS_FORWARD(name, params, args)      \
  int name(BLZ_FORMS_PARAMETERS params) override { \
    return e_.name(BLZ_FORMS_ARGUMENTS args);      \
  }
  BLZ_FORMS_OPERATIONS(BLZ_FORMS_FORWARD)
#undef BLZ_FORMS_FORWARD

  void fdexp() override { e_.fdexp(); }

 private:
  Entries e_;
};

}  // namespace

std::unique_ptr<FormsLibrary> load_forwarding_forms() {
  Entries e;
  if (!resolve_all(e)) return nullptr;
  return std::make_unique<ForwardingForms>(e);
}

void (*loaded_fdexp())() {
  if (!runtime::program_in_process(kProgram)) return nullptr;
  return reinterpret_cast<void (*)()>(runtime::find_symbol(kProgram, "fdexp"));
}

}  // namespace blz::forms
