// The bank file "blz.idd" and its one record area.
//
// All operations work on the single record area bank_record(): the caller
// fills the key fields before a keyed operation and finds the record there
// afterwards (after a failed read it keeps what it held). Each operation
// leaves its status in bank_file_status():
//   "0x" success; "10" end of file (no next or previous record);
//   "22" duplicate key on write (record number or folded search key);
//   "23" no record with this key; "46" read next/previous without a valid
//   position (after an unsuccessful start); "9D" ('9', byte 68) the record is
//   locked by another user; anything else another error.
// Several program copies may have the file open at once; a change or delete
// reads its record with read_bank_record_locked() first, and
// commit_bank_file() (once per pass of the main loop) or closing releases
// the lock.
#ifndef BLZ_DIRECTORY_BANKFILE_BANK_FILE_H_
#define BLZ_DIRECTORY_BANKFILE_BANK_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "directory/bankfile/bank_record.h"
#include "platform/isam/indexed_file.h"
#include "shared/fixed_text.h"

namespace blz::directory {

// The one record area.
BankRecord& bank_record();
// Status of the last operation on the bank file (kept for the messages).
Text<2>& bank_file_status();
// True when the status counts as unsuccessful: as a text above "0" followed
// by the byte 255, i.e. its first character is above "0".
bool bank_file_failed();

// The file's path: "blz.idd" in the current folder unless set otherwise
// (the command's folder option). Takes effect at the next open.
void set_bank_file_path(std::string path);
const std::string& bank_file_path();
// The path as messages show it: full, without "." or "..", control
// characters escaped.
std::string bank_file_shown_path();

// The indexed-file description of the bank file.
isam::FileDescription bank_file_description();

// Opens the file for reading and writing, shared, with record locks taken
// only by locked reads. A missing file is created empty first; when several
// program copies start at once, one creates it and the others open it, and
// none empties what another created. An existing file that cannot be opened
// is never recreated: bank_file_error(), and the unsuccessful status stays
// in bank_file_status(). One the user may read but not change is opened for
// input (bank_file_read_only()). Opened for changing, the file is given its
// key index (IndexedFile::make_key_index) when it lacks it, in one
// transaction: a new or older directory gets it once; one where it cannot
// be made (a full disk) opens all the same and is searched without it.
void open_bank_file();
bool bank_file_open();
// Opens the file for input only (`blzwahl find`): a missing file is not
// created ("35"), and one this user may only read opens all the same.
// bank_file_error() when it fails; bank_file_read_only() is true.
void open_bank_file_for_input();
// True while the file is open for input only: it exists, but this user may
// not change it (the file, or the folder it is in, is read-only), or its
// disk is full, so open_bank_file() opened it for input instead of failing
// with "37" or "30".
bool bank_file_read_only();
// Why changes are refused then (code page 437): kReadOnlyText, or
// kNoRoomText (bank_file_without_room()).
std::string_view bank_file_read_only_text();
bool bank_file_without_room();
// The open bank file itself, for the parts kept beside its records
// (transfer/directory_layout.h); nullptr while it is closed.
isam::IndexedFile* bank_indexed_file();
// Whether the file opened last lives in a database.
bool bank_file_in_database();
// Looks the open file over for damage before it is changed in bulk
// (IndexedFile::check_integrity): "00", "9B" damaged, or another failure.
void check_bank_file();
// Closes the file if it is open; bank_file_error() when that fails.
void close_bank_file();
// Closes the file if it is open, without any message (the close-down entry).
void close_bank_file_quietly();

// An open bank file moved from one copy of this state to another (the
// blzwahl command's start checks hand the open they made on to the dialog,
// a program with a copy of its own, so that the file is opened once).
struct OpenBankFile {
  std::unique_ptr<isam::IndexedFile> file;
  isam::Store store;
  bool read_only = false;
  Text<2> status;
};
// The open file, taken out of this state (which is then closed); an empty
// one when the file is not open.
OpenBankFile take_open_bank_file();
// Makes `open` this state's open file, as open_bank_file() would have left
// it, when it is open at the path and in the store that open_bank_file()
// would open now and this state has no open file; false (nothing taken)
// otherwise.
bool adopt_open_bank_file(OpenBankFile& open);

// Folds the search key (upper case, umlauts and sharp s spelled out), then
// adds the record. The caller tests the status ("22": duplicate).
void write_bank_record();
// write_bank_record for many records at once, their search keys folded in
// place: `*statuses` gets one status each, as write_bank_record would leave
// it for that record in turn, and bank_file_status() the first that is not
// "00". Where the file lives in a database the records travel together,
// one round trip for them all.
void write_bank_records(std::vector<BankRecord>& records,
                        std::vector<Text<2>>* statuses);
// Folds the search key, then replaces the record with the same record
// number. A status beginning with "2" shows bank_file_error(); then any
// unsuccessful status shows it (again).
void rewrite_bank_record();
// Deletes the record with the record number in the area; messages as for
// rewrite_bank_record().
void delete_bank_record();

// Reads the record with the search key in the area and locks it ("9D" when
// another user holds it). No message: the callers decide.
void read_bank_record_locked();
// Reads the record with the record number in the area, without a lock.
void read_bank_record_by_number();
// Positions the file by the search key in the area, compared over all 37
// characters: the first record equal or greater (kGreaterOrEqual), greater
// (kGreater), or the last one less (kLess) or not greater (kLessOrEqual).
// The next read next/previous returns the record found.
void start_bank_file(isam::StartOp op);
// Positions the file at the record with the highest record number (start
// "less than" eight bytes of value 255 on the prime key); read previous
// returns it. The record number in the area is left as eight bytes 255.
void start_bank_file_at_end();
// The next / previous record in the order of the key the last start used;
// "10" at the end of the file.
void read_next_bank_record();
void read_previous_bank_record();
// The next record that `filter` accepts, read on from the position as read
// next would (IndexedFile::find_next): "00" with it in the record area; "10"
// when the file ends or the keys pass the filter's last key first, the area
// then unchanged; "46" without a position.
void find_next_bank_record(const isam::RecordFilter& filter);
// Every record `filter` accepts from the position on, each put into the
// record area in turn and `each` called (isam::find_each: many found per
// read of the file, handed on after it). Leaves "10" after the last one, or
// the status of a failure after the records found before it.
void find_each_bank_record(const isam::RecordFilter& filter,
                           const std::function<void()>& each);
// Releases every record lock the program holds.
void commit_bank_file();

// Many changes as one (IndexedFile::begin_change_group): the writes,
// rewrites and deletes up to end_bank_file_change_group() reach the file
// together, or, when the end fails, not at all. Other users cannot change
// the file meanwhile, so a change group must stay short and never wait for
// a user. No message: the status is left in bank_file_status() ("00"
// success).
void begin_bank_file_change_group();
void end_bank_file_change_group();

// The record number for a new record: one above the highest one in the file
// when that is all digits, else 00000001; eight digits, so 99999999 is
// followed by 00000000. Left in the record area's record_number; the area's
// other fields hold what the search for the highest record left there.
void next_record_number();

// "Dateifehler " + status + " bei Datei blz" as a prompt on the message line
// in colour "L"; then the masks are redrawn. When the cause is known, it
// comes first as a message of its own, until a key: for a file in a
// database the server's reason ("Datenbankserver nicht erreichbar: ..."),
// for a file the file and its cause ("/srv/blz/blz.idd: Speicherplatz
// voll"), and for a damaged one what to do.
void bank_file_error();
// How many file errors bank_file_error() has shown in this run (so that a
// caller can tell whether one came since a moment it remembers).
std::uint64_t bank_file_errors_shown();
// The last status as a command line tool tells it (UTF-8): the file's full
// path, what the status means (or the cause, where the store told it), the
// status: "/srv/blz/blz.idd: keine Bank-Datei (Status 9A)",
// "/srv/blz/blz.idd: Speicherplatz voll (Status 30)"; for a file in a
// database, the server's reason after it; for a damaged file, what to do;
// for a file refused beside it ("9L"), that file and what it is:
// "/srv/blz/blz.idd-wal: symbolischer Verweis statt einer Datei, ...".
// `opened`: the file whose open failed, when it is not the bank file's own
// (a reader opening the directory by itself).
std::string bank_file_error_text(const isam::IndexedFile* opened = nullptr);
// What the user should be told that did not fail, once (empty afterwards
// and when there is nothing): where the file lives in a database, that the
// connection to the server was lost and made again; code page 437.
std::string take_bank_file_notice();
// What to do about a damaged directory (UTF-8, one sentence of less than
// 80 characters, with its full stop).
std::string damaged_file_advice();
// "Datensatz gesperrt" on the message line until a key; then redraw.
void record_locked_message();
// What a change of a read-only directory is refused with (code page 437).
inline constexpr std::string_view kReadOnlyText =
    "Das Verzeichnis ist schreibgesch\x81tzt: es l\x84sst sich nur lesen, "
    "nicht \x84ndern.";
inline constexpr std::string_view kNoRoomText =
    "Speicherplatz voll: das Verzeichnis l\x84sst sich nur lesen, nicht "
    "\x84ndern.";
// bank_file_read_only_text() on the message line until a key; then redraw.
void read_only_message();

// Closes the file, forgets the status and puts back the default path and an
// empty record area (a new run; tests).
void reset_bank_file();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_BANKFILE_BANK_FILE_H_
