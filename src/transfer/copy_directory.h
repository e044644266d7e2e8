// Moving a directory kept in files into a database: the records of
// "blz.idd" and the entries of its import register (the part of "blz.idd";
// or, of a directory of layout 1, the file "blz.bbk") of a folder, copied
// as they are (record numbers and the Bundesbank's facts included, so that
// the next import finds its records) into the directory of the database
// that directory::directory_store() names, which must still be empty; it
// is made of layout 2 (directory_layout.h).
//
// All or nothing: the records and the register's entries go in one change
// group. While it copies, the database's directory is held exclusively.
#ifndef BLZ_TRANSFER_COPY_DIRECTORY_H_
#define BLZ_TRANSFER_COPY_DIRECTORY_H_

#include <ostream>
#include <string>

namespace blz::transfer {

// Copies the directory in `folder` into the database. Returns 0, with a
// summary on `out`; or 1, with a German message on `err`, and the database
// as it was.
int copy_directory(const std::string& folder, std::ostream& out,
                   std::ostream& err);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_COPY_DIRECTORY_H_
