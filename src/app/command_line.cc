#include "app/command_line.h"

#include "shared/cp437.h"

namespace blz::app {

namespace {

Command usage_error(Command c, std::string why) {
  c.kind = CommandKind::kUsageError;
  c.error = std::move(why);
  return c;
}

// `c` with the sub-command that `words` (at least one) name.
// Above the complexity limit on purpose: one branch per sub-command and its
// words, read as the command line is.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Command with_sub_command(Command c, const std::vector<std::string>& words) {
  auto fail = [&c](std::string why) { return usage_error(c, std::move(why)); };
  if (words[0] == "import") {
    // Without a file: the edition that ships with the program.
    if (words.size() > 2) return fail("import nimmt höchstens eine Datei.");
    if (words.size() == 2 && words[1].empty())
      return fail("import: der Dateiname ist leer.");
    c.kind = CommandKind::kImport;
    if (words.size() == 2) c.import_file = words[1];
    return c;
  }
  if (words[0] == "copy") {
    if (words.size() != 2 || words[1].empty())
      return fail("copy braucht genau einen Ordner.");
    c.kind = CommandKind::kCopy;
    c.import_file = words[1];
    return c;
  }
  if (words[0] == "export") {
    if (words.size() != 1) return fail("export nimmt keine weiteren Angaben.");
    c.kind = CommandKind::kExport;
    return c;
  }
  if (words[0] == "find") {
    // The words of an entry with spaces, such as an IBAN in groups, may
    // come unquoted.
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (!c.find_text.empty()) c.find_text += ' ';
      c.find_text += words[i];
    }
    // Blanks alone search for nothing, as an empty text does.
    if (c.find_text.find_first_not_of(" \t") == std::string::npos)
      return fail("find braucht einen Suchbegriff.");
    c.kind = CommandKind::kFind;
    return c;
  }
  if (words[0] == "check" || words[0] == "iban") {
    c.kind = words[0] == "check" ? CommandKind::kCheck : CommandKind::kIban;
    c.account_words.assign(words.begin() + 1, words.end());
    if (!c.account_file.empty() && c.kind == CommandKind::kIban)
      return fail("--file gilt nur für check.");
    if (!c.account_file.empty() && !c.account_words.empty())
      return fail("check mit --file nimmt keine weiteren Angaben.");
    if (c.account_file.empty() && c.account_words.empty())
      return fail(words[0] + " braucht BLZ und KONTO" +
                  (c.kind == CommandKind::kCheck ? " oder eine IBAN." : "."));
    return c;
  }
  return fail("Unbekannter Befehl " + shown_in_message(words[0]) + ".");
}

}  // namespace

// Above the complexity limit on purpose: one branch per option, in the order
// the help lists them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Command parse_command_line(const std::vector<std::string>& args) {
  Command c;
  auto fail = [&c](std::string why) { return usage_error(c, std::move(why)); };
  bool variant_given = false;
  bool options_ended = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a == "-" || a.empty() || a[0] != '-') {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    if (a == "--raw") {
      c.raw = true;
      continue;
    }
    if (a == "--help" || a == "-h" || a == "--version") {
      // Nothing may follow: "blzwahl --help import" is a slip, not a wish
      // for help.
      if (i + 1 < args.size())
        return fail(a + " steht allein; danach kam noch " +
                    shown_in_message(args[i + 1]) + ".");
      c.kind = a == "--version" ? CommandKind::kVersion : CommandKind::kHelp;
      return c;
    }
    // "--dir X" or "--dir=X" (likewise --variant, --database).
    const std::size_t eq = a.find('=');
    const std::string option = a.substr(0, eq);
    if (option != "--dir" && option != "--variant" && option != "--database" &&
        option != "--file")
      return fail("Unbekannte Option " + shown_in_message(option) + ".");
    std::string value;
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return fail("Option " + option + " braucht einen Wert.");
    }
    if (option == "--dir") {
      if (value.empty()) return fail("Option --dir braucht einen Ordner.");
      c.folder = value;
    } else if (option == "--file") {
      if (value.empty()) return fail("Option --file braucht eine Datei oder -.");
      c.account_file = value;
    } else if (option == "--database") {
      // Never quoted back: the value may hold what must not be shown.
      if (value.empty())
        return fail("Option --database braucht eine Verbindungsangabe.");
      c.database = value;
    } else {
      if (value.size() != 1)
        return fail("Die Maskenvariante ist genau ein Zeichen.");
      c.variant = value[0];
      variant_given = true;
    }
  }
  if (words.empty()) {
    if (c.raw) return fail("--raw gilt nur für export.");
    if (!c.account_file.empty()) return fail("--file gilt nur für check.");
    return c;
  }
  if (variant_given) return fail("--variant gilt nur für den Dialog.");
  if (!c.account_file.empty() && words[0] != "check" && words[0] != "iban")
    return fail("--file gilt nur für check.");
  c = with_sub_command(std::move(c), words);
  if (c.raw && c.kind != CommandKind::kExport &&
      c.kind != CommandKind::kUsageError)
    return fail("--raw gilt nur für export.");
  return c;
}

// One text, kept whole so that it reads here as --help shows it.
// Above the size limit on purpose: one text, kept whole so that it reads as
// --help shows it.
// NOLINTNEXTLINE(readability-function-size)
const char* help_text() {
  return "Aufruf: blzwahl [--dir ORDNER | --database VERBINDUNG] [--variant "
         "X]\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] import "
         "[DATEI]\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] export "
         "[--raw]\n"
         "        blzwahl --database VERBINDUNG copy ORDNER\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] find "
         "SUCHBEGRIFF\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] check BLZ "
         "KONTO\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] check IBAN\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] check --file "
         "DATEI\n"
         "        blzwahl [--dir ORDNER | --database VERBINDUNG] iban BLZ "
         "KONTO\n"
         "        blzwahl --help | --version\n"
         "\n"
         "Zeigt das Bankleitzahlenverzeichnis \"blz.idd\" im aktuellen Ordner\n"
         "(oder in ORDNER) als Auswahlliste. Fehlt die Datei, fragt blzwahl\n"
         "einmal, ob es sie mit der mitgelieferten Ausgabe der Bundesbank\n"
         "füllen soll (Eingabe oder j: ja; n: nein, dann wird sie leer\n"
         "angelegt). Die Liste wird auf dem Terminal gezeigt; die gewählte "
         "Bank\n"
         "steht danach auf der Standardausgabe (UTF-8, durch Tabulatoren\n"
         "getrennt: Bankleitzahl, Kurzbezeichnung, Antwort E oder A), so dass\n"
         "  bank=$(blzwahl)\n"
         "funktioniert. Ein Verzeichnis, das nur gelesen werden darf, lässt "
         "sich\n"
         "zeigen, durchsuchen und exportieren, aber nicht ändern.\n"
         "\n"
         "Tasten in der Liste: Pfeiltasten, Bild auf/ab, Pos1, Ende blättern;\n"
         "F9 sucht nach Bankleitzahl, IBAN, BIC, Name oder Muster "
         "(Platzhalter\n"
         "* und ?), Umschalt+F9 sucht weiter, F3 ändert, F6 kopiert, Einfg "
         "legt\n"
         "an, Entf löscht, F1 Hilfe, Eingabe oder Doppelklick wählt, Esc\n"
         "beendet ohne Auswahl.\n"
         "\n"
         "  --dir ORDNER   arbeitet im ORDNER statt im aktuellen Ordner\n"
         "                 (auch --dir=ORDNER)\n"
         "  --variant X    Maskenvariante X (Vorgabe 1; auch --variant=X)\n"
         "  --database VERBINDUNG\n"
         "                 nimmt das Verzeichnis (und das Register des "
         "Imports)\n"
         "                 aus der PostgreSQL-Datenbank VERBINDUNG statt aus\n"
         "                 \"blz.idd\" im Ordner, etwa \"host=db1 dbname=blz "
         "user=blz\"\n"
         "                 oder \"postgresql://db1/blz\" (auch "
         "--database=...);\n"
         "                 geht der Einstellung BLZ_DATABASE vor\n"
         "  import [DATEI] liest die Bankleitzahlendatei DATEI in \"blz.idd\" "
         "ein;\n"
         "                 eine relative DATEI gilt vom aktuellen Ordner aus;\n"
         "                 ohne DATEI die mitgelieferte Ausgabe (vom "
         BLZ_SHIPPED_EDITION_DATE ")\n"
         "  export         schreibt \"blz.idd\" auf die Standardausgabe "
         "(CSV);\n"
         "                 ein Text, den eine Tabellenkalkulation als Formel\n"
         "                 ausführen würde (vorn =, +, -, @), bekommt ein '\n"
         "                 davor, mit --raw nicht (für Programme)\n"
         "  find SUCHBEGRIFF\n"
         "                 zeigt die Banken, die SUCHBEGRIFF findet, wie die\n"
         "                 Suche der Liste: eine Bankleitzahl (auch ihr "
         "Anfang,\n"
         "                 auch mit Ort: \"37040044 KOELN\"), eine IBAN (mit "
         "oder\n"
         "                 ohne Leerzeichen), eine BIC (8 Zeichen: alle "
         "Stellen\n"
         "                 der Bank am Ort), einen Namen oder Ort (ein Teil\n"
         "                 genügt) oder ein Muster (* und ?);\n"
         "                 je Bank eine Zeile: Bankleitzahl, Kurzbezeichnung,\n"
         "                 Ort/Schlüssel, BIC, durch Tabulatoren getrennt "
         "(UTF-8)\n"
         "  check BLZ KONTO | check IBAN\n"
         "                 prüft die Kontonummer mit der "
         "Prüfzifferberechnungsmethode\n"
         "                 der Bank (die IBAN zuerst auf ihre Prüfziffern) und\n"
         "                 sagt in einer Zeile, ob sie gültig ist, samt IBAN\n"
         "  check --file DATEI\n"
         "                 dasselbe für jede Zeile der DATEI (- liest die\n"
         "                 Standardeingabe): je Zeile BLZ, Konto, Ergebnis,\n"
         "                 IBAN und Text, durch Tabulatoren getrennt\n"
         "  iban BLZ KONTO schreibt die IBAN des Kontos (in Vierergruppen),\n"
         "                 wenn die Kontonummer die Prüfung besteht\n"
         "  copy ORDNER    übernimmt \"blz.idd\" mit dem Register des Imports\n"
         "                 aus ORDNER unverändert in die (noch leere) Datenbank\n"
         "  --help         zeigt diesen Text\n"
         "  --version      zeigt die Version\n"
         "  --             beendet die Optionen (für eine DATEI mit - vorn)\n"
         "\n"
         "Umgebung: FDDISP (BIOS, COMPATIBLE, COMPNOGRAPH) und FDGRAPH (TRUE,\n"
         "FALSE) wählen die Darstellung; BLZ_PROGRAM_PATH ersetzt den\n"
         "Programmordner, BLZ_MASK_LIBRARY die Maskenbibliothek "
         "\"ueber.frm\".\n"
         "BLZ_DATABASE nennt eine Datenbank wie --database, für jeden "
         "Aufrufer\n"
         "von blzwahl.so; dort teilen sich die Programme aller Rechner das\n"
         "Verzeichnis samt Sperren. Ein Passwort gehört nie in die Angabe,\n"
         "sondern in ~/.pgpass (oder die Datei, die PGPASSFILE nennt).\n"
         "TERM nennt den Terminaltyp: ohne Beschreibung (terminfo, Paket\n"
         "ncurses-term) startet die Liste nicht; einen unbekannten Typ "
         "xterm-...\n"
         "zeigt sie als xterm-256color.\n"
         "\n"
         "Woher das Verzeichnis kommt: Die Deutsche Bundesbank veröffentlicht\n"
         "jedes Quartal die Bankleitzahlendatei. Auf ihrer Seite "
         "\"Bankleitzahlen\"\n"
         "(www.bundesbank.de: Aufgaben, Unbarer Zahlungsverkehr, "
         "Serviceangebot,\n"
         "Bankleitzahlen) steht unter \"Download Bankleitzahlen\" die "
         "ungepackte\n"
         "Textfassung (TXT: feste Spalten, 168 Zeichen je Zeile). Dann füllt\n"
         "  blzwahl import DATEI\n"
         "das Verzeichnis; derselbe Aufruf mit jeder neuen Ausgabe bringt es\n"
         "auf den neuen Stand (von Hand erfasste Banken bleiben). Die Ausgabe\n"
         "vom " BLZ_SHIPPED_EDITION_DATE " liegt blzwahl bei: "
         "\"blzwahl import\" ohne DATEI liest sie.\n"
         "\n"
         "Rückgabewerte: 0 Bank gewählt (bzw. Import/Export fertig, find hat\n"
         "Banken gefunden), 1 ohne Auswahl verlassen (find: keine Bank\n"
         "gefunden, auch bei falscher IBAN), 2 falscher Aufruf (auch eine "
         "Maskenvariante,\n"
         "die die Maskenbibliothek nicht hat), 3 Liste nicht startbar (kein\n"
         "Terminal, Terminaltyp ohne Beschreibung, Ordner, \"blz.idd\",\n"
         "Maskenbibliothek oder Programmteile nicht nutzbar; der Grund steht\n"
         "auf der Standardfehlerausgabe) oder Liste abgebrochen, weil das\n"
         "Verzeichnis nicht mehr lesbar war (der Grund ebenda), 4 Import/\n"
         "Export fehlgeschlagen (auch ein Import in ein Verzeichnis, das nur\n"
         "gelesen werden darf, und das Füllen aus der mitgelieferten Ausgabe\n"
         "beim ersten Start) oder Ausgabe nicht schreibbar (Platte voll).\n";
}

}  // namespace blz::app
