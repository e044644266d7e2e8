// Whether a file found under the name of one of an indexed file's files
// (the database, its journal, write-ahead log, shared memory or lock file)
// may be used. Someone who may write the folder can prepare any of them: a
// symbolic link or a second name (hard link) for another user's file makes
// that user's next run write into it; a FIFO makes an open wait for ever;
// a folder or a device is no file at all. Such a file is refused, with the
// status "9L", and the message names the file and what it is.
#ifndef BLZ_PLATFORM_ISAM_FILE_REFUSAL_H_
#define BLZ_PLATFORM_ISAM_FILE_REFUSAL_H_

#include <sys/stat.h>

#include <string>

namespace blz::isam {

enum class Refusal {
  kNone,        // a regular file with one name, or nothing there
  kLink,        // a symbolic link
  kSecondName,  // a regular file with more than one name
  kNotAFile,    // a FIFO, a folder, a device, a socket
};

// What `st` (from lstat, or fstat of an open file) says of the file.
// `one_name`: a regular file with several names is refused too (a file
// that is written, or read by a process that may write beside it).
Refusal refusal_of(const struct stat& st, bool one_name);

// The same for the file at `path` (lstat); kNone when there is none.
Refusal refusal_of_path(const std::string& path, bool one_name);

// The German text for the refused file at `path`: "<what it is>, aus
// Sicherheitsgründen nicht benutzt"; "" for kNone.
std::string refusal_text(const std::string& path, Refusal refusal);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_FILE_REFUSAL_H_
