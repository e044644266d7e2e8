      * A GnuCOBOL program that checks account numbers by name through
      * blzkonto.so, in its own loop, without a terminal. Build and run in
      * the folder of "blz.idd":
      *   cobc -x cobol_account_check.cob -o cobol_account_check
      *   COB_LIBRARY_PATH=<program folder> ./cobol_account_check
      * Each line: sort code, account, result ("00" valid) and IBAN.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. COBOL-ACCOUNT-CHECK.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  ACCOUNTS.
           05  FILLER PIC X(18) VALUE "370400440532013000".
           05  FILLER PIC X(18) VALUE "370400440532113000".
           05  FILLER PIC X(18) VALUE "100200300000000001".
       01  ACCOUNT-TABLE REDEFINES ACCOUNTS.
           05  ACCOUNT-ENTRY OCCURS 3 TIMES.
               10  ENTRY-CODE     PIC X(8).
               10  ENTRY-ACCOUNT  PIC X(10).
       01  SORT-CODE       PIC X(8).
       01  ACCOUNT-NUMBER  PIC X(10).
       01  CHECK-RESULT    PIC X(2).
       01  ACCOUNT-IBAN    PIC X(22).
       01  ENTRY-NUMBER    PIC 9.
       PROCEDURE DIVISION.
           PERFORM VARYING ENTRY-NUMBER FROM 1 BY 1
                   UNTIL ENTRY-NUMBER > 3
               MOVE ENTRY-CODE (ENTRY-NUMBER) TO SORT-CODE
               MOVE ENTRY-ACCOUNT (ENTRY-NUMBER) TO ACCOUNT-NUMBER
               CALL "blzkonto" USING SORT-CODE ACCOUNT-NUMBER
                                     CHECK-RESULT ACCOUNT-IBAN
               DISPLAY SORT-CODE " " ACCOUNT-NUMBER " " CHECK-RESULT
                       " " ACCOUNT-IBAN " rc " RETURN-CODE
           END-PERFORM
           CALL "blzkonto_close_down"
           CANCEL "blzkonto"
           STOP RUN.
