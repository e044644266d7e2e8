      * Calls VGSTAR by name the way the application's own programs do
      * and checks the answers. Ends with 0 when all agree, else 1.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. VGCALL.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-PATTERN      PIC X(20).
       01 WS-TEXT         PIC X(80).
       01 WS-ANSWER       PIC X.
       01 WS-EXPECTED     PIC X.
       01 WS-FAILURES     PIC 9(2) VALUE 0.
       PROCEDURE DIVISION.
           MOVE "3704*" TO WS-PATTERN
           MOVE "37040044KOELN" TO WS-TEXT
           MOVE "J" TO WS-EXPECTED
           PERFORM ASK-VGSTAR
           MOVE "*KOELN*" TO WS-PATTERN
           MOVE "10000000BERLIN" TO WS-TEXT
           MOVE "N" TO WS-EXPECTED
           PERFORM ASK-VGSTAR
           MOVE "ABC?" TO WS-PATTERN
           MOVE "ABC" TO WS-TEXT
           MOVE "J" TO WS-EXPECTED
           PERFORM ASK-VGSTAR
           MOVE "@*A" TO WS-PATTERN
           MOVE "XA" TO WS-TEXT
           MOVE "N" TO WS-EXPECTED
           PERFORM ASK-VGSTAR
           IF WS-FAILURES = 0
               DISPLAY "VGSTAR: alle Antworten richtig"
               MOVE 0 TO RETURN-CODE
           ELSE
               DISPLAY "VGSTAR: " WS-FAILURES " falsche Antworten"
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.
       ASK-VGSTAR.
           MOVE SPACE TO WS-ANSWER
           MOVE 99 TO RETURN-CODE
           CALL "VGSTAR" USING WS-PATTERN WS-TEXT WS-ANSWER
               ON EXCEPTION
                   DISPLAY "VGSTAR nicht ladbar"
                   MOVE 1 TO RETURN-CODE
                   STOP RUN
           END-CALL
           IF WS-ANSWER NOT = WS-EXPECTED OR RETURN-CODE NOT = 0
               DISPLAY "falsch: " WS-PATTERN " / " WS-ANSWER
               ADD 1 TO WS-FAILURES
           END-IF.
