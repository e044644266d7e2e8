/* A stand-in for any library a stranger might leave in a folder where
 * somebody starts the program: once loaded it leaves the file
 * "planted-library-was-loaded" in the current folder and ends the process
 * with status 97, before the program could use it. */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void planted(void) {
  static const char kSaid[] = "planted library loaded\n";
  int fd = open("planted-library-was-loaded", O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  (void)!write(2, kSaid, sizeof kSaid - 1);
  _exit(97);
}
