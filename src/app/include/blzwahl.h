/* blzwahl: the bank sort-code directory dialog, called by name.
 *
 * The program is the shared object "blzwahl.so" in the program folder
 * (pkg-config --variable=programdir blzwahl). Link with
 * `pkg-config --cflags --libs blzwahl`, or dlopen() the file and look up
 * the two symbols below.
 *
 * blzwahl() runs the whole dialog on the terminal and returns when the user
 * leaves the list or has chosen a bank. All parameters are fixed-width
 * fields passed by reference, code page 437, space-padded, without a
 * terminating NUL:
 *   chosen_code   8 characters, out: the chosen bank's sort code
 *   chosen_name  27 characters, out: its short text
 *   chosen_role   1 character,  out: the answer to the closing question,
 *                 "E", "A", or a space when the question was left with Esc
 *   mask_variant  1 character,  in:  selects the masks "blz-wahl" +
 *                 variant, "blz-show" + variant, "blz-such" + variant
 *                 (the standard masks are variant "1")
 * The three out fields are written only when a bank was chosen; when the
 * user leaves the list with Esc, Alt+X or Alt+F4 they keep what the caller
 * put there, so a caller can preset chosen_role to tell the two apart.
 * The result is the return code of the last forms-library call (normally
 * 0), or BLZWAHL_FAILED when the call ended because the directory could
 * not be opened or the list could not go on (a database server that is
 * gone and cannot be reached again, a damaged file): the user was shown
 * the file error, the reason is on standard error ("blzwahl: blz.idd (in
 * der Datenbank aus BLZ_DATABASE): Ein-/Ausgabefehler (Status 30): ..."),
 * and the out fields are not written. The program may be called any
 * number of times in one process; the list reopens near the bank shown
 * last. It works on "blz.idd" in the current folder (created empty when
 * missing), or in the database BLZ_DATABASE names, and on the mask
 * library "ueber.frm".
 *
 * blzwahl_close_down() closes the bank file if a call left it open (for a
 * run environment that releases the program); it returns 0.
 *
 * blzkonto() (the program "blzkonto.so" beside it, called by name as well)
 * checks an account number by the check-digit method of its bank, as
 * `blzwahl check` does, and needs no terminal:
 *   sort_code   8 characters, in:  the bank's sort code
 *   account    10 characters, in:  the account number, 1 to 10 digits,
 *                                  padded with spaces or zeros either side
 *   result      2 characters, out: "00" valid, "01" the bank's method makes
 *                 no check (accepted), "10" wrong check digit, "11" no
 *                 account number of this bank, "20" sort code unknown, "21"
 *                 sort code deleted by the Bundesbank, "22" the bank's
 *                 method is not known (directory imported before the
 *                 methods were kept: import again), "30" sort code or
 *                 account malformed, "90" the directory cannot be read
 *   iban       22 characters, out: the account's IBAN for "00" and "01"
 *                 (where the bank forms its IBANs the standard way),
 *                 otherwise spaces
 * It returns 0 for "00" and "01", 1 for the other answers, 2 for "30" and
 * 3 for "90". The directory ("blz.idd" in the current folder, or the
 * database BLZ_DATABASE names) stays open between calls;
 * blzkonto_close_down() closes it and returns 0.
 */
#ifndef BLZWAHL_H_
#define BLZWAHL_H_

#ifdef __cplusplus
extern "C" {
#endif

/* The result of a call that failed on the directory. */
#define BLZWAHL_FAILED (-1)

int blzwahl(char* chosen_code, char* chosen_name, char* chosen_role,
            char* mask_variant);
int blzwahl_close_down(void);
int blzkonto(const char* sort_code, const char* account, char* result,
             char* iban);
int blzkonto_close_down(void);

#ifdef __cplusplus
}
#endif

#endif /* BLZWAHL_H_ */
