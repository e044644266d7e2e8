// The forms library's operations, written down once.
//
// Every entry of formdlg.h that takes the status first, in its order, as
//   X(name, (parameters after the status), (their names))
// Whatever lists the operations is made from this list: the FormsLibrary
// interface and its implementations' declarations, the C entries of
// formdlg.so, the loader's table of them, the forwarding wrappers and the
// dialog layer's calls. A new operation is added here, declared with its
// contract in formdlg.h (the C entries are checked against it) and
// implemented in the engine.
//
// The exit routine fdexp stands beside the list: it takes no status and
// must stay callable from a signal handler, so each place states it itself.
#ifndef BLZ_PLATFORM_FORMSLIB_FORMS_OPERATIONS_H_
#define BLZ_PLATFORM_FORMSLIB_FORMS_OPERATIONS_H_

// clang-format off
#define BLZ_FORMS_OPERATIONS(X)                                              \
  X(formdlg,        (char* mode), (mode))                                    \
  X(fdfindstart,    (), ())                                                  \
  X(fdfindnext,     (char* position, char* form, char* name, char* type),    \
                    (position, form, name, type))                            \
  X(fdputvalue,     (char* form, char* value), (form, value))                \
  X(fdgetvalue,     (char* form, char* value), (form, value))                \
  X(fdshowfield,    (char* form), (form))                                    \
  X(fdsetcolor,     (char* colour), (colour))                                \
  X(fdgetcolor,     (char* colour), (colour))                                \
  X(fdshowform,     (char* position, char* form), (position, form))          \
  X(fduserentry,    (char* wait_mode, char* position, char* form,            \
                     char* name, char* key_number, char* pointer_position,   \
                     char* cursor_place, char* type),                        \
                    (wait_mode, position, form, name, key_number,            \
                     pointer_position, cursor_place, type))                  \
  X(fdgetkey,       (char* wait_mode, char* text, char* key_code,            \
                     char* key_number, char* pointer_position),              \
                    (wait_mode, text, key_code, key_number,                  \
                     pointer_position))                                      \
  X(fdsetkey,       (char* key_code, char* extended_flag, char* key_number), \
                    (key_code, extended_flag, key_number))                   \
  X(fdtestposition, (char* position, char* form, char* pointer_position,     \
                     char* name, char* cursor_place, char* type),            \
                    (position, form, pointer_position, name, cursor_place,   \
                     type))                                                  \
  X(fdbutdown,      (char* position, char* form, char* name),                \
                    (position, form, name))                                  \
  X(fdshowrest,     (char* position, char* form), (position, form))          \
  X(fdhidescreen,   (), ())                                                  \
  X(fdshowscreen,   (), ())                                                  \
  X(fdclearkey,     (), ())                                                  \
  X(fdgetscreen,    (char* screen), (screen))                                \
  X(fdputscreen,    (char* screen), (screen))                                \
  X(fdstartenv,     (), ())                                                  \
  X(fdreadenv,      (char* entry), (entry))                                  \
  X(fdend,          (), ())
// clang-format on

// The whole parameter list of an entry, the status first, and the matching
// argument list: BLZ_FORMS_PARAMETERS params, BLZ_FORMS_ARGUMENTS args.
#define BLZ_FORMS_PARAMETERS(...) char* status __VA_OPT__(, ) __VA_ARGS__
#define BLZ_FORMS_ARGUMENTS(...) status __VA_OPT__(, ) __VA_ARGS__

#endif  // BLZ_PLATFORM_FORMSLIB_FORMS_OPERATIONS_H_
