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

// Searches "blz.idd" in the current folder. Returns 0 when it printed at
// least one bank; 1 when none was found, or the entry is a wrong or a
// foreign IBAN (said on `err`); 2 when TEXT is no text for the directory
// (longer than 80 characters, or a character code page 437 lacks); 3 when
// the directory cannot be read (its path, why and the file status on
// `err`).
int run_find_command(const std::string& text, std::ostream& out,
                     std::ostream& err);

}  // namespace blz::app

#endif  // BLZ_APP_FIND_COMMAND_H_
