// The layout of a directory: what it keeps where, and how one of an older
// layout is brought up to date.
//
// Layout 1: the bank file "blz.idd"; beside it the import's register
//   "blz.bbk" (a file of its own in the folder, with its lock
//   "blz.bbk.lck"; in a database the indexed file "blz.bbk" there), which
//   the import wrote after each commit of the bank file.
// Layout 2 (kLayoutVersion): the bank file, and as its parts (IndexedFile's
//   parts: in the same SQLite file "blz.idd", or in the same database
//   through the same connection, changed in the bank file's transactions)
//   the elements of the layout, listed in directory_layout.cc:
//     "register"  the import register, one entry per Datensatznummer with
//                 the Bundesbank's facts of its line (import_register.h)
//     the key index  an index of the search keys alone, which the search
//                 walks in place of the records (IndexedFile's
//                 make_key_index: in SQLite an index of the bank file's
//                 table, kept by SQLite with every change, so that a
//                 program that knows nothing of it still keeps it right and
//                 an older one still reads the file; a database keeps none)
//   and, in a database, the part "import", the import's lock (no content,
//   no element). In a folder "blz.bbk.lck" stays the import's lock.
//
// upgrade_layout() makes the elements a directory lacks, all in one change
// group of the bank file, each filled from what the directory held (the
// register: the entries of layout 1's "blz.bbk", moved in), and afterwards
// lets go of what the old layout kept (the file "blz.bbk" is removed; a
// database's table "blz.bbk" is no longer read). All or nothing: stopped
// anywhere, the directory is of the old layout still, or of the new one
// with everything moved in. The import runs it before it writes anything
// else; a directory nobody imports into keeps its layout, and every
// program reads both (the list, the search, the export and `blzwahl copy`
// need only the bank file and the register; the Bundesbank's facts of a
// layout 1 directory are "not known yet", bank_facts.h).
//
// The key index is made besides at every open of the bank file for
// changing that finds it missing (open_bank_file, bank_file.h), since it
// changes nothing an older program reads; the register only by the import.
//
// A further element of layout 2 is one more entry in kLayoutElements
// (directory_layout.cc): how to look for it, how to make it, and the fill
// that makes its content from what the directory holds; upgrade_layout()
// then makes it in every directory that lacks it, layout 1 or 2 alike, and
// make_layout() in a new one.
#ifndef BLZ_TRANSFER_DIRECTORY_LAYOUT_H_
#define BLZ_TRANSFER_DIRECTORY_LAYOUT_H_

#include <cstddef>
#include <functional>
#include <string>

#include "platform/isam/indexed_file.h"
#include "platform/isam/store.h"
#include "transfer/import_register.h"

namespace blz::transfer {

inline constexpr int kLayoutVersion = 2;

// What upgrade_layout() did.
struct LayoutUpgrade {
  bool made = false;                // elements were made
  std::size_t entries_moved = 0;    // register entries moved in
  std::string moved_from;           // "blz.bbk" as messages show it, or ""
};

// Brings the directory of `folder` ("" = the current folder), whose bank
// file `bank` is open for changing (and no change group open), up to
// layout 2. False, with a German sentence in `error`, when it cannot: the
// directory is then as it was.
bool upgrade_layout(isam::IndexedFile& bank, const std::string& folder,
                    LayoutUpgrade& result, std::string& error);

// Makes every element of layout 2 the open bank file `bank` lacks, empty,
// in its open change group (a new directory filled in the same group).
bool make_layout(isam::IndexedFile& bank, std::string& error);

// Makes the key index of the open bank file `bank` unless it has it (in
// its open change group, or else in a transaction of its own). False, with
// a German sentence in `error`, when it cannot.
bool make_key_index(isam::IndexedFile& bank, std::string& error);

// Whether the open bank file has the elements of layout 2 (for reading:
// false also when it cannot tell).
bool has_layout2(isam::IndexedFile& bank);

// Calls `visit` for every entry of the register of layout 1 of `folder`
// (the file "blz.bbk") or, when `store` is a database, of its indexed file
// "blz.bbk". `*found`: there is such a register. False, with a German
// sentence in `error`, when it cannot be read.
bool for_each_layout1_entry(
    const std::string& folder, const isam::Store& store,
    const std::function<void(const RegisterEntry&)>& visit, bool* found,
    std::string& error);

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_DIRECTORY_LAYOUT_H_
