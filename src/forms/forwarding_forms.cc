#include "forms/forwarding_forms.h"

#include "platform/runtime/runtime.h"

namespace blz::forms {
namespace {

using S = char*;

// One pointer per entry point of formdlg.h, in its order.
struct Entries {
  int (*formdlg)(S, S);
  int (*fdfindstart)(S);
  int (*fdfindnext)(S, S, S, S, S);
  int (*fdputvalue)(S, S, S);
  int (*fdgetvalue)(S, S, S);
  int (*fdshowfield)(S, S);
  int (*fdsetcolor)(S, S);
  int (*fdgetcolor)(S, S);
  int (*fdshowform)(S, S, S);
  int (*fduserentry)(S, S, S, S, S, S, S, S, S);
  int (*fdgetkey)(S, S, S, S, S, S);
  int (*fdsetkey)(S, S, S, S);
  int (*fdtestposition)(S, S, S, S, S, S, S);
  int (*fdbutdown)(S, S, S, S);
  int (*fdshowrest)(S, S, S);
  int (*fdhidescreen)(S);
  int (*fdshowscreen)(S);
  int (*fdclearkey)(S);
  int (*fdgetscreen)(S, S);
  int (*fdputscreen)(S, S);
  int (*fdstartenv)(S);
  int (*fdreadenv)(S, S);
  int (*fdend)(S);
  void (*fdexp)();
};

constexpr const char* kProgram = "formdlg";

template <typename F>
bool resolve(F& fn, const char* symbol) {
  fn = reinterpret_cast<F>(runtime::find_symbol(kProgram, symbol));
  return fn != nullptr;
}

bool resolve_all(Entries& e) {
  return resolve(e.formdlg, "formdlg") &&
         resolve(e.fdfindstart, "fdfindstart") &&
         resolve(e.fdfindnext, "fdfindnext") &&
         resolve(e.fdputvalue, "fdputvalue") &&
         resolve(e.fdgetvalue, "fdgetvalue") &&
         resolve(e.fdshowfield, "fdshowfield") &&
         resolve(e.fdsetcolor, "fdsetcolor") &&
         resolve(e.fdgetcolor, "fdgetcolor") &&
         resolve(e.fdshowform, "fdshowform") &&
         resolve(e.fduserentry, "fduserentry") &&
         resolve(e.fdgetkey, "fdgetkey") && resolve(e.fdsetkey, "fdsetkey") &&
         resolve(e.fdtestposition, "fdtestposition") &&
         resolve(e.fdbutdown, "fdbutdown") &&
         resolve(e.fdshowrest, "fdshowrest") &&
         resolve(e.fdhidescreen, "fdhidescreen") &&
         resolve(e.fdshowscreen, "fdshowscreen") &&
         resolve(e.fdclearkey, "fdclearkey") &&
         resolve(e.fdgetscreen, "fdgetscreen") &&
         resolve(e.fdputscreen, "fdputscreen") &&
         resolve(e.fdstartenv, "fdstartenv") &&
         resolve(e.fdreadenv, "fdreadenv") && resolve(e.fdend, "fdend") &&
         resolve(e.fdexp, "fdexp");
}

class ForwardingForms final : public FormsLibrary {
 public:
  explicit ForwardingForms(const Entries& e) : e_(e) {}

  int formdlg(S st, S mode) override { return e_.formdlg(st, mode); }
  int fdfindstart(S st) override { return e_.fdfindstart(st); }
  int fdfindnext(S st, S pos, S form, S name, S type) override {
    return e_.fdfindnext(st, pos, form, name, type);
  }
  int fdputvalue(S st, S form, S value) override {
    return e_.fdputvalue(st, form, value);
  }
  int fdgetvalue(S st, S form, S value) override {
    return e_.fdgetvalue(st, form, value);
  }
  int fdshowfield(S st, S form) override { return e_.fdshowfield(st, form); }
  int fdsetcolor(S st, S colour) override { return e_.fdsetcolor(st, colour); }
  int fdgetcolor(S st, S colour) override { return e_.fdgetcolor(st, colour); }
  int fdshowform(S st, S pos, S form) override {
    return e_.fdshowform(st, pos, form);
  }
  int fduserentry(S st, S wait, S pos, S form, S name, S key, S pointer,
                  S cursor, S type) override {
    return e_.fduserentry(st, wait, pos, form, name, key, pointer, cursor,
                          type);
  }
  int fdgetkey(S st, S wait, S text, S code, S key, S pointer) override {
    return e_.fdgetkey(st, wait, text, code, key, pointer);
  }
  int fdsetkey(S st, S code, S extended, S key) override {
    return e_.fdsetkey(st, code, extended, key);
  }
  int fdtestposition(S st, S pos, S form, S pointer, S name, S cursor,
                     S type) override {
    return e_.fdtestposition(st, pos, form, pointer, name, cursor, type);
  }
  int fdbutdown(S st, S pos, S form, S name) override {
    return e_.fdbutdown(st, pos, form, name);
  }
  int fdshowrest(S st, S pos, S form) override {
    return e_.fdshowrest(st, pos, form);
  }
  int fdhidescreen(S st) override { return e_.fdhidescreen(st); }
  int fdshowscreen(S st) override { return e_.fdshowscreen(st); }
  int fdclearkey(S st) override { return e_.fdclearkey(st); }
  int fdgetscreen(S st, S screen) override {
    return e_.fdgetscreen(st, screen);
  }
  int fdputscreen(S st, S screen) override {
    return e_.fdputscreen(st, screen);
  }
  int fdstartenv(S st) override { return e_.fdstartenv(st); }
  int fdreadenv(S st, S entry) override { return e_.fdreadenv(st, entry); }
  int fdend(S st) override { return e_.fdend(st); }
  void fdexp() override { e_.fdexp(); }

 private:
  Entries e_;
};

}  // namespace

std::unique_ptr<FormsLibrary> load_forwarding_forms() {
  Entries e{};
  if (!resolve_all(e)) return nullptr;
  return std::make_unique<ForwardingForms>(e);
}

void (*loaded_fdexp())() {
  if (!runtime::program_in_process(kProgram)) return nullptr;
  return reinterpret_cast<void (*)()>(runtime::find_symbol(kProgram, "fdexp"));
}

}  // namespace blz::forms
