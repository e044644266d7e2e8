// Where an indexed file keeps its records.
//
// A store is of one kind, the kinds registered with their engines in one
// table (store_kinds.cc). The setting that names a store is read once, when
// the store is made: empty names the local file (an SQLite file at the
// indexed file's path, with its lock file beside it); anything else is the
// connection string of a database on a server (a libpq connection string or
// URI: "host=db1 dbname=blz user=blz", "postgresql:///blz?host=/run/pg"),
// where the file lives under the last part of its path as its name
// ("blz.idd" for "/some/folder/blz.idd"): nothing is read or written beside
// the path then, and record locks hold across every machine that uses the
// database.
//
// The layers above ask a store what it does (keeps_files_beside_path,
// can_be_copied_into), never which engine it is.
#ifndef BLZ_PLATFORM_ISAM_STORE_H_
#define BLZ_PLATFORM_ISAM_STORE_H_

#include <string>
#include <string_view>

namespace blz::isam {

struct StoreKind;

class Store {
 public:
  // The local file.
  Store();
  // The store `setting` names (empty: the local file).
  explicit Store(std::string setting);

  // The setting the store was made from ("" for the local file).
  const std::string& setting() const { return setting_; }
  // Its kind, as the table names it ("file", "postgresql").
  std::string_view kind_name() const;
  // True when the indexed file is a file at its path with its companions
  // (journal, lock file) beside it; false when it lives in a database and
  // nothing is read or written beside the path.
  bool keeps_files_beside_path() const;
  // True when a directory kept in files can be copied into it as it is
  // (blzwahl copy).
  bool can_be_copied_into() const;

  const StoreKind& kind() const { return *kind_; }

  // By the kind's name, not its address: the command and the programs it
  // loads each hold a copy of the table of kinds, and a store made in one
  // (a directory handed on open) is compared in another.
  bool operator==(const Store& other) const {
    return kind_name() == other.kind_name() && setting_ == other.setting_;
  }

 private:
  std::string setting_;
  const StoreKind* kind_;
};

// Empty when `store` can be used; otherwise why not, as a German sentence: a
// connection string that cannot be read, or one that carries a password
// (passwords belong in ~/.pgpass or the file PGPASSFILE names, never in a
// setting or on a command line). The sentence never repeats the string.
std::string store_problem(const Store& store);

// Empty when the client library a store needs can be loaded (always, for a
// file); otherwise why not, as a German sentence that names its package.
// A part of the installation is missing then, not a wrong argument.
std::string store_library_problem(const Store& store);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_STORE_H_
