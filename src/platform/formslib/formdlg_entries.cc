// formdlg.so: the C entries of forms/formdlg.h over one engine per process,
// drawing on the terminal with ncursesw. Only these entries are exported.
#pragma GCC visibility push(default)
#include "forms/formdlg.h"
#pragma GCC visibility pop

#include "platform/formslib/curses_terminal.h"
#include "platform/formslib/engine.h"

namespace {

using blz::formslib::Engine;

Engine& engine() {
  // Never destroyed: a caller may still call fdexp while the process ends.
  static Engine* the_engine =
      new Engine([] { return blz::formslib::open_curses_terminal({}); });
  return *the_engine;
}

// Unloading the library or ending the process with the terminal still
// taken gives it back as well.
__attribute__((destructor)) void give_terminal_back() {
  blz::formslib::restore_terminal_now();
}

}  // namespace

extern "C" {

int formdlg(char* s, char* m) { return engine().formdlg(s, m); }
int fdfindstart(char* s) { return engine().fdfindstart(s); }
int fdfindnext(char* s, char* p, char* f, char* n, char* t) {
  return engine().fdfindnext(s, p, f, n, t);
}
int fdputvalue(char* s, char* f, char* v) {
  return engine().fdputvalue(s, f, v);
}
int fdgetvalue(char* s, char* f, char* v) {
  return engine().fdgetvalue(s, f, v);
}
int fdshowfield(char* s, char* f) { return engine().fdshowfield(s, f); }
int fdsetcolor(char* s, char* c) { return engine().fdsetcolor(s, c); }
int fdgetcolor(char* s, char* c) { return engine().fdgetcolor(s, c); }
int fdshowform(char* s, char* p, char* f) {
  return engine().fdshowform(s, p, f);
}
int fduserentry(char* s, char* w, char* p, char* f, char* n, char* k, char* pp,
                char* c, char* t) {
  return engine().fduserentry(s, w, p, f, n, k, pp, c, t);
}
int fdgetkey(char* s, char* w, char* t, char* c, char* k, char* p) {
  return engine().fdgetkey(s, w, t, c, k, p);
}
int fdsetkey(char* s, char* c, char* e, char* n) {
  return engine().fdsetkey(s, c, e, n);
}
int fdtestposition(char* s, char* p, char* f, char* pp, char* n, char* c,
                   char* t) {
  return engine().fdtestposition(s, p, f, pp, n, c, t);
}
int fdbutdown(char* s, char* p, char* f, char* n) {
  return engine().fdbutdown(s, p, f, n);
}
int fdshowrest(char* s, char* p, char* f) {
  return engine().fdshowrest(s, p, f);
}
int fdhidescreen(char* s) { return engine().fdhidescreen(s); }
int fdshowscreen(char* s) { return engine().fdshowscreen(s); }
int fdclearkey(char* s) { return engine().fdclearkey(s); }
int fdgetscreen(char* s, char* sc) { return engine().fdgetscreen(s, sc); }
int fdputscreen(char* s, char* sc) { return engine().fdputscreen(s, sc); }
int fdstartenv(char* s) { return engine().fdstartenv(s); }
int fdreadenv(char* s, char* e) { return engine().fdreadenv(s, e); }
int fdend(char* s) { return engine().fdend(s); }
// Async-signal-safe: no allocation, no curses, only write and tcsetattr.
void fdexp(void) { blz::formslib::restore_terminal_now(); }

}  // extern "C"
