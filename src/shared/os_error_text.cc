#include "shared/os_error_text.h"

#include <cerrno>

namespace blz {

std::string os_error_text(int error) {
  switch (error) {
    case ENOENT: return "nicht vorhanden";
    case EACCES:
    case EPERM: return "keine Berechtigung";
    case EISDIR: return "ist ein Ordner, keine Datei";
    case ENOTDIR: return "ein Teil des Pfades ist kein Ordner";
    case ELOOP: return "zu viele symbolische Verweise";
    case ENAMETOOLONG: return "Name zu lang";
    case EROFS: return "auf einem schreibgesch\xc3\xbctzten Datentr\xc3\xa4ger";
    case EIO: return "Ein-/Ausgabefehler";
    case ENOSPC: return "kein Platz mehr auf dem Datentr\xc3\xa4ger";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case ENXIO:
    case ENODEV: return "kein Ger\xc3\xa4t dahinter";
    default: return "Systemfehler " + std::to_string(error);
  }
}

}  // namespace blz
