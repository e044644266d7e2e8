/* The calling interface of the forms library FORMDLG.
 *
 * The library is the shared object "formdlg.so" in the program folder and is
 * loaded by the name "formdlg". Every entry takes the status (2 characters)
 * first; all further arguments are fixed-width fields passed by reference,
 * with the widths given below. No argument is NUL-terminated. Each entry
 * returns 0, which callers keep as their return code.
 *
 * Statuses: "00" success; "01"-"99" failure or, where said, an event:
 *   "09" the right pointer button was pressed (taken as Esc by the dialog),
 *   "11" the left pointer button was pressed,
 *   "13" the middle pointer button was pressed,
 *   "15" the pointer button was released.
 * Positions are 4 digits "rrcc" (row, column, counted from 1 on the 80 x 25
 * screen). Cursor places are 2 digits: the column within the field, counted
 * from 1; "00" stands for column 1. The layout of a form is described in
 * platform/formslib/form_format.h.
 */
#ifndef BLZ_PLATFORM_FORMSLIB_FORMDLG_H_
#define BLZ_PLATFORM_FORMSLIB_FORMDLG_H_

#ifdef __cplusplus
extern "C" {
#endif

/* mode(4): display mode (Part of the start-up: "0" BIOS, "1" COMPATIBLE,
 * "2" COMPNOGRAPH), "1", "1", graphics ("1" on, "0" off). The first call
 * starts the library; later calls change the mode. */
int formdlg(char* status, char* mode);
/* Restart the field walk at the first field; "00" also means "running". */
int fdfindstart(char* status);
/* Next field of form(4096) shown at position(4): name(256) space-padded,
 * type(8) "1" text, "T" button, "9" check box. It becomes the current
 * field. "01" after the last field. */
int fdfindnext(char* status, char* position, char* form, char* name,
               char* type);
int fdputvalue(char* status, char* form, char* value /*80*/);
int fdgetvalue(char* status, char* form, char* value /*80*/);
/* Redraw the current field (in the colour set by fdsetcolor, if any). */
int fdshowfield(char* status, char* form);
/* Colour(1) of the current field for its next showing; not kept in the
 * form, so a later fdputvalue + fdshowfield without fdsetcolor shows the
 * mask's own colour again. fdgetcolor reads it. */
int fdsetcolor(char* status, char* colour);
int fdgetcolor(char* status, char* colour);
/* Draw the form with its top-left corner at position; when it does not fit,
 * "01" and position corrected for one retry. */
int fdshowform(char* status, char* position, char* form);
/* Entry in the field named name(256), starting at cursor_place(2). Ends with
 * a defined key ("00", key_number(3) = its number less 255) or a plain end
 * (Enter: "00", key_number "000") or a pointer event ("09", "11", "13",
 * "15") with pointer_position(4). Returns the cursor place; type(8) as for
 * fdfindnext. wait_mode(4) "0000". */
int fduserentry(char* status, char* wait_mode, char* position, char* form,
                char* name, char* key_number, char* pointer_position,
                char* cursor_place, char* type);
/* One key or pointer event: the typed character in text(80), key_code(3)
 * (PC code: "027" Esc, "009" Tab, scan codes of extended keys; edit keys
 * "002" Ins, "003" Home, "004" End, "005" Del, "200" Enter; "000" for a
 * plain character or none), key_number(3) as for fduserentry, pointer
 * position(4). wait_mode "0001": return at once ("00", all codes "000")
 * when nothing is pending. */
int fdgetkey(char* status, char* wait_mode, char* text, char* key_code,
             char* key_number, char* pointer_position);
/* Define a key: key_code(3), extended_flag(1) "j"/"n", key_number(3). */
int fdsetkey(char* status, char* key_code, char* extended_flag,
             char* key_number);
/* The field of form under pointer_position: name(256), cursor_place(2),
 * type(8); "01" and a blank name when there is none. */
int fdtestposition(char* status, char* position, char* form,
                   char* pointer_position, char* name, char* cursor_place,
                   char* type);
/* Draw the named button pressed; "15" when the button is already released. */
int fdbutdown(char* status, char* position, char* form, char* name);
int fdshowrest(char* status, char* position, char* form);
int fdhidescreen(char* status);
int fdshowscreen(char* status);
int fdclearkey(char* status);
int fdgetscreen(char* status, char* screen /*4000*/);
int fdputscreen(char* status, char* screen /*4000*/);
int fdstartenv(char* status);
/* Next environment entry "NAME=value" into entry(128); "01" after the last. */
int fdreadenv(char* status, char* entry);
int fdend(char* status);
/* Exit routine: gives the terminal back. Safe to call from a signal
 * handler and more than once. */
void fdexp(void);

#ifdef __cplusplus
}
#endif

#endif /* BLZ_PLATFORM_FORMSLIB_FORMDLG_H_ */
