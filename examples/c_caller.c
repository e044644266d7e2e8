/* A C program that calls the bank directory dialog twice in one run.
 *
 * Build against an installed blzwahl:
 *   cc c_caller.c $(pkg-config --cflags --libs blzwahl) -o c_caller
 * Each call shows the list on the terminal; the choice (or "-" when the
 * list was left without one) is written to standard error, one line per
 * call: sort code | short text | answer | result.
 */
#include <stdio.h>
#include <string.h>

#include "blzwahl.h"

static void report(int n, const char* code, const char* name, char role,
                   int result) {
  if (role == '?') {
    fprintf(stderr, "call %d: - | result %d\n", n, result);
  } else {
    fprintf(stderr, "call %d: %.8s | %.27s | %c | result %d\n", n, code, name,
            role, result);
  }
}

int main(void) {
  for (int n = 1; n <= 2; ++n) {
    char code[8], name[27];
    char role = '?'; /* never written by the dialog: tells "no choice" */
    char variant = '1';
    memset(code, ' ', sizeof code);
    memset(name, ' ', sizeof name);
    int result = blzwahl(code, name, &role, &variant);
    report(n, code, name, role, result);
  }
  return blzwahl_close_down();
}
