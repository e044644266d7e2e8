// The forms library's entry points as the program calls them: with
// forms_status as the status, on the library in use (forms_access.h), each
// leaving its result in return_code. When no library is in use the call
// cannot be made: forms_status becomes "99" and nothing else changes.
#ifndef BLZ_DIALOG_FORMS_CALLS_H_
#define BLZ_DIALOG_FORMS_CALLS_H_

namespace blz::dialog::lib {

// True when a forms library is in use (a call can be made).
bool available();

void formdlg(char* mode);
void fdfindstart();
void fdfindnext(char* position, char* form, char* name, char* type);
void fdputvalue(char* form, char* value);
void fdgetvalue(char* form, char* value);
void fdshowfield(char* form);
void fdsetcolor(char* colour);
void fdgetcolor(char* colour);
void fdshowform(char* position, char* form);
void fduserentry(char* wait_mode, char* position, char* form, char* name,
                 char* key_number, char* pointer_position, char* cursor_place,
                 char* type);
void fdgetkey(char* wait_mode, char* text, char* key_code, char* key_number,
              char* pointer_position);
void fdsetkey(char* key_code, char* extended_flag, char* key_number);
void fdtestposition(char* position, char* form, char* pointer_position,
                    char* name, char* cursor_place, char* type);
void fdbutdown(char* position, char* form, char* name);
void fdshowrest(char* position, char* form);
void fdhidescreen();
void fdshowscreen();
void fdclearkey();
void fdgetscreen(char* screen);
void fdputscreen(char* screen);
void fdstartenv();
void fdreadenv(char* entry);
void fdend();

}  // namespace blz::dialog::lib

#endif  // BLZ_DIALOG_FORMS_CALLS_H_
