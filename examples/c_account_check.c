/* A C program that checks account numbers in its own loop, through
 * blzkonto.so (no terminal needed).
 *
 * Build against an installed blzwahl:
 *   cc c_account_check.c $(pkg-config --cflags --libs blzwahl) -o c_account_check
 * Reads "BLZ KONTO" lines on standard input and writes, for each, the sort
 * code, the account, the two-character result and the IBAN:
 *   echo "37040044 532013000" | ./c_account_check
 *   37040044 532013000 00 DE89370400440532013000
 * Run it in the folder of "blz.idd" (or with BLZ_DATABASE set).
 */
#include <stdio.h>
#include <string.h>

#include "blzwahl.h"

int main(void) {
  char line[256];
  int status = 0;
  while (fgets(line, sizeof line, stdin) != NULL) {
    char code_text[32], account_text[32];
    if (sscanf(line, "%31s %31s", code_text, account_text) != 2) continue;
    char code[8], account[10], result[2], iban[22];
    memset(code, ' ', sizeof code);
    memset(account, ' ', sizeof account);
    memcpy(code, code_text, strlen(code_text) < 8 ? strlen(code_text) : 8);
    memcpy(account, account_text,
           strlen(account_text) < 10 ? strlen(account_text) : 10);
    int rc = blzkonto(code, account, result, iban);
    printf("%.8s %.10s %.2s %.22s\n", code, account, result, iban);
    if (rc > status) status = rc;
  }
  blzkonto_close_down();
  return status;
}
