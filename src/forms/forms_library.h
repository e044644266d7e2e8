// The forms library as the dialog layer sees it.
//
// One virtual operation per entry point of formdlg.h, with the same
// arguments (status first, fixed-width fields by reference). Three
// implementations exist: the terminal library itself (which formdlg.so
// exports), its scripted twin for tests (no terminal; events from a script),
// and the forwarding one that calls the entry points of a loaded formdlg.so.
#ifndef BLZ_FORMS_FORMS_LIBRARY_H_
#define BLZ_FORMS_FORMS_LIBRARY_H_

namespace blz::forms {

class FormsLibrary {
 public:
  virtual ~FormsLibrary() = default;

  virtual int formdlg(char* status, char* mode) = 0;
  virtual int fdfindstart(char* status) = 0;
  virtual int fdfindnext(char* status, char* position, char* form, char* name,
                         char* type) = 0;
  virtual int fdputvalue(char* status, char* form, char* value) = 0;
  virtual int fdgetvalue(char* status, char* form, char* value) = 0;
  virtual int fdshowfield(char* status, char* form) = 0;
  virtual int fdsetcolor(char* status, char* colour) = 0;
  virtual int fdgetcolor(char* status, char* colour) = 0;
  virtual int fdshowform(char* status, char* position, char* form) = 0;
  virtual int fduserentry(char* status, char* wait_mode, char* position,
                          char* form, char* name, char* key_number,
                          char* pointer_position, char* cursor_place,
                          char* type) = 0;
  virtual int fdgetkey(char* status, char* wait_mode, char* text,
                       char* key_code, char* key_number,
                       char* pointer_position) = 0;
  virtual int fdsetkey(char* status, char* key_code, char* extended_flag,
                       char* key_number) = 0;
  virtual int fdtestposition(char* status, char* position, char* form,
                             char* pointer_position, char* name,
                             char* cursor_place, char* type) = 0;
  virtual int fdbutdown(char* status, char* position, char* form,
                        char* name) = 0;
  virtual int fdshowrest(char* status, char* position, char* form) = 0;
  virtual int fdhidescreen(char* status) = 0;
  virtual int fdshowscreen(char* status) = 0;
  virtual int fdclearkey(char* status) = 0;
  virtual int fdgetscreen(char* status, char* screen) = 0;
  virtual int fdputscreen(char* status, char* screen) = 0;
  virtual int fdstartenv(char* status) = 0;
  virtual int fdreadenv(char* status, char* entry) = 0;
  virtual int fdend(char* status) = 0;
  virtual void fdexp() = 0;
};

}  // namespace blz::forms

#endif  // BLZ_FORMS_FORMS_LIBRARY_H_
