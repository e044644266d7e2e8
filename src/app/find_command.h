// `blzwahl find TEXT`: the banks that a search entry finds, for scripts.
//
// TEXT is read as the search form reads an entry (a pattern, a sort code,
// an IBAN, a BIC or a name; directory/lookup/bank_query.h). Every bank it
// finds is printed as one line, in the list's order: sort code, short
// text, place (the key text) and BIC, separated by tabs, in UTF-8, without
// trailing spaces.
#ifndef BLZ_APP_FIND_COMMAND_H_
#define BLZ_APP_FIND_COMMAND_H_

#include <ostream>
#include <string>

namespace blz::app {

// Searches the directory ("blz.idd" in the current folder, or the database
// BLZ_DATABASE names). Returns 0 when it printed at least one bank; 1 when
// none was found, or the entry is a wrong or a foreign IBAN (said on
// `err`); 2 when TEXT is no text for the directory (longer than 80
// characters, or a character code page 437 lacks); 3 when the directory
// cannot be read (on `err` where it is, why and the file status, and a
// database server's reason); 4 when `out` could not be written.
int run_find_command(const std::string& text, std::ostream& out,
                     std::ostream& err);

}  // namespace blz::app

#endif  // BLZ_APP_FIND_COMMAND_H_
