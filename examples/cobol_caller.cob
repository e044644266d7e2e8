      * A GnuCOBOL program that calls the bank directory dialog by name,
      * twice in one run. Build and run:
      *   cobc -x cobol_caller.cob -o cobol_caller
      *   COB_LIBRARY_PATH=<program folder> ./cobol_caller
      * The choices go to standard error (the screen belongs to the
      * dialog).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. COBOL-CALLER.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  CHOSEN-CODE     PIC X(8).
       01  CHOSEN-NAME     PIC X(27).
       01  CHOSEN-ROLE     PIC X.
       01  MASK-VARIANT    PIC X VALUE "1".
       01  CALL-NUMBER     PIC 9.
       PROCEDURE DIVISION.
           PERFORM VARYING CALL-NUMBER FROM 1 BY 1
                   UNTIL CALL-NUMBER > 2
               MOVE SPACES TO CHOSEN-CODE CHOSEN-NAME
               MOVE "?" TO CHOSEN-ROLE
               CALL "blzwahl" USING CHOSEN-CODE CHOSEN-NAME
                                    CHOSEN-ROLE MASK-VARIANT
               DISPLAY "call " CALL-NUMBER ": " CHOSEN-CODE " | "
                       CHOSEN-NAME " | " CHOSEN-ROLE " | result "
                       RETURN-CODE UPON SYSERR
           END-PERFORM
           CANCEL "blzwahl"
           STOP RUN.
