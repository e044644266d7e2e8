/*
 * Sorts what a stat says about a file into a reason for refusal and words that reason in German.
 * refusal_of decides from the stat alone; refusal_text takes the reason as given and calls lstat
 * again only for the link count or the kind, which the reason does not carry.
 */
#include "platform/isam/file_refusal.h"

namespace blz::isam {
namespace {

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISDIR(mode)) return "Ordner";
  if (S_ISSOCK(mode)) return "Socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Ger\xc3\xa4t";
  return "Sonderdatei";
}

}  // namespace

Refusal refusal_of(const struct stat& st, bool one_name) {
  // Tested before S_ISREG: a link is not a regular file either and would come out as kNotAFile.
  if (S_ISLNK(st.st_mode)) return Refusal::kLink;
  if (!S_ISREG(st.st_mode)) return Refusal::kNotAFile;
  if (one_name && st.st_nlink > 1) return Refusal::kSecondName;
  return Refusal::kNone;
}

Refusal refusal_of_path(const std::string& path, bool one_name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Refusal::kNone;
  return refusal_of(st, one_name);
}

std::string refusal_text(const std::string& path, Refusal refusal) {
  std::string what;
  struct stat st {};
  switch (refusal) {
    case Refusal::kNone: return {};
    case Refusal::kLink: what = "symbolischer Verweis statt einer Datei"; break;
    case Refusal::kSecondName:
      ::lstat(path.c_str(), &st);
      what = "Datei mit " + std::to_string(st.st_nlink) +
             " Namen (harter Verweis)";
      break;
    case Refusal::kNotAFile:
      ::lstat(path.c_str(), &st);
      what = std::string("keine gew\xc3\xb6hnliche Datei (") +
             kind_of(st.st_mode) + ")";
      break;
  }
  return what +
         ", aus Sicherheitsgr\xc3\xbc"
         "nden nicht benutzt";
}

}  // namespace blz::isam
