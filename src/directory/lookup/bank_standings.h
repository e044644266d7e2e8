// What the directory holds about sort codes, read for account checks
// (account_check.h): whether a bank of the directory has the sort code,
// and the Bundesbank's facts the import recorded (method, deletion,
// successor, IBAN rule; transfer/bank_facts.h).
//
// The directory is opened for input only, so that a directory this user
// may only read answers as well. Each sort code is read once by key and
// kept, so that a long list of accounts at a few thousand banks reads each
// bank once; memory grows with the banks asked for, never with the input.
#ifndef BLZ_DIRECTORY_LOOKUP_BANK_STANDINGS_H_
#define BLZ_DIRECTORY_LOOKUP_BANK_STANDINGS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "directory/lookup/account_check.h"
#include "platform/isam/indexed_file.h"
#include "transfer/bank_facts.h"

namespace blz::directory {

class BankStandings {
 public:
  BankStandings();
  ~BankStandings();
  BankStandings(const BankStandings&) = delete;
  BankStandings& operator=(const BankStandings&) = delete;

  // Opens the directory (bank_file_path() in directory_store()) for input.
  // False, with the file's status in status(), when it cannot be read.
  bool open();

  // The standing of `sort_code` (8 digits), valid until the next call;
  // nullptr when the directory could not be read (status()). Its index is
  // the number of sort codes read before it.
  const BankStanding* find(std::string_view sort_code);

  // The status of the last failure ("00" when none).
  const isam::Status& status() const { return status_; }
  // The German sentence of the last failure, naming the file.
  const std::string& error() const { return error_; }

 private:
  bool read_bank(std::string_view sort_code, BankStanding& out);

  std::unique_ptr<isam::IndexedFile> file_;
  transfer::BankFactsReader facts_;
  isam::Status status_{"00"};
  std::string error_;
  // Where sort code `number` is (or would be) in slots_.
  std::size_t slot_of(std::uint32_t number) const;

  std::vector<BankStanding> banks_;  // in the order read (BankStanding::index)
  // Open addressing by sort code, at most half full: a slot holds the sort
  // code + 1 (0: empty) and its index in banks_. A long file's lookups stay
  // in a table that fits the cache.
  struct Slot {
    std::uint32_t number_plus_one = 0;
    std::uint32_t index = 0;
  };
  std::vector<Slot> slots_;
};

// The answer for `account` at `sort_code` (as typed: read_account_input)
// from the directory, opened for this one question; the search field's
// entries of an account or an IBAN use it. A directory that cannot be read
// answers kDirectoryFailed, with the file's error as its reason.
AccountAnswer check_account_in_directory(std::string_view sort_code,
                                         std::string_view account);

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LOOKUP_BANK_STANDINGS_H_
