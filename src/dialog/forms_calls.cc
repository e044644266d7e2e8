#include "dialog/forms_calls.h"

#include <cstdint>

#include "forms/forms_access.h"
#include "shared/working_fields.h"

namespace blz::dialog::lib {
namespace {

template <typename Call>
void call(Call&& c) {
  forms::FormsLibrary* forms = forms::current_forms();
  if (forms == nullptr) {
    shared().forms_status = "99";
    return;
  }
  shared().return_code =
      static_cast<std::int16_t>(c(*forms, shared().forms_status.data()));
}

}  // namespace

using forms::FormsLibrary;

bool available() { return forms::current_forms() != nullptr; }

void formdlg(char* mode) {
  call([&](FormsLibrary& f, char* st) { return f.formdlg(st, mode); });
}
void fdfindstart() {
  call([&](FormsLibrary& f, char* st) { return f.fdfindstart(st); });
}
void fdfindnext(char* position, char* form, char* name, char* type) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdfindnext(st, position, form, name, type);
  });
}
void fdputvalue(char* form, char* value) {
  call(
      [&](FormsLibrary& f, char* st) { return f.fdputvalue(st, form, value); });
}
void fdgetvalue(char* form, char* value) {
  call(
      [&](FormsLibrary& f, char* st) { return f.fdgetvalue(st, form, value); });
}
void fdshowfield(char* form) {
  call([&](FormsLibrary& f, char* st) { return f.fdshowfield(st, form); });
}
void fdsetcolor(char* colour) {
  call([&](FormsLibrary& f, char* st) { return f.fdsetcolor(st, colour); });
}
void fdgetcolor(char* colour) {
  call([&](FormsLibrary& f, char* st) { return f.fdgetcolor(st, colour); });
}
void fdshowform(char* position, char* form) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdshowform(st, position, form);
  });
}
void fduserentry(char* wait_mode, char* position, char* form, char* name,
                 char* key_number, char* pointer_position, char* cursor_place,
                 char* type) {
  call([&](FormsLibrary& f, char* st) {
    return f.fduserentry(st, wait_mode, position, form, name, key_number,
                         pointer_position, cursor_place, type);
  });
}
void fdgetkey(char* wait_mode, char* text, char* key_code, char* key_number,
              char* pointer_position) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdgetkey(st, wait_mode, text, key_code, key_number,
                      pointer_position);
  });
}
void fdsetkey(char* key_code, char* extended_flag, char* key_number) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdsetkey(st, key_code, extended_flag, key_number);
  });
}
void fdtestposition(char* position, char* form, char* pointer_position,
                    char* name, char* cursor_place, char* type) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdtestposition(st, position, form, pointer_position, name,
                            cursor_place, type);
  });
}
void fdbutdown(char* position, char* form, char* name) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdbutdown(st, position, form, name);
  });
}
void fdshowrest(char* position, char* form) {
  call([&](FormsLibrary& f, char* st) {
    return f.fdshowrest(st, position, form);
  });
}
void fdhidescreen() {
  call([&](FormsLibrary& f, char* st) { return f.fdhidescreen(st); });
}
void fdshowscreen() {
  call([&](FormsLibrary& f, char* st) { return f.fdshowscreen(st); });
}
void fdclearkey() {
  call([&](FormsLibrary& f, char* st) { return f.fdclearkey(st); });
}
void fdgetscreen(char* screen) {
  call([&](FormsLibrary& f, char* st) { return f.fdgetscreen(st, screen); });
}
void fdputscreen(char* screen) {
  call([&](FormsLibrary& f, char* st) { return f.fdputscreen(st, screen); });
}
void fdstartenv() {
  call([&](FormsLibrary& f, char* st) { return f.fdstartenv(st); });
}
void fdreadenv(char* entry) {
  call([&](FormsLibrary& f, char* st) { return f.fdreadenv(st, entry); });
}
void fdend() {
  call([&](FormsLibrary& f, char* st) { return f.fdend(st); });
}

}  // namespace blz::dialog::lib
