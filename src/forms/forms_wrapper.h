// A FormsLibrary that hands every operation on to another one.
//
// Wrappers that change or watch some operations (a recording one in the
// tests, a stopwatch in the benchmarks) derive from it and override only
// those, calling FormsWrapper::<operation> to pass the call on.
#ifndef BLZ_FORMS_FORMS_WRAPPER_H_
#define BLZ_FORMS_FORMS_WRAPPER_H_

#include "platform/formslib/forms_library.h"

namespace blz::forms {

class FormsWrapper : public FormsLibrary {
 public:
  // `target` must outlive the wrapper.
  explicit FormsWrapper(FormsLibrary& target) : target_(target) {}

  FormsLibrary& target() const { return target_; }

#define BLZ_FORMS_FORWARD(name, params, args)      \
  int name(BLZ_FORMS_PARAMETERS params) override { \
    return target_.name(BLZ_FORMS_ARGUMENTS args); \
  }
  BLZ_FORMS_OPERATIONS(BLZ_FORMS_FORWARD)
#undef BLZ_FORMS_FORWARD

  void fdexp() override { target_.fdexp(); }

 private:
  FormsLibrary& target_;
};

}  // namespace blz::forms

#endif  // BLZ_FORMS_FORMS_WRAPPER_H_
