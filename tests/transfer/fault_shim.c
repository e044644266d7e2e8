/* Faults for the fault sweep (fault_sweep_test.sh), preloaded into the
 * command: the calls that change files under the folder FAULT_DIR (write,
 * pwrite, writev, fsync, fdatasync, ftruncate, posix_fallocate) are
 * counted, and the FAULT_AT-th fails as FAULT_KIND says:
 *   eio     with EIO, nothing done
 *   enospc  with ENOSPC, nothing done
 *   short   a write writes half its bytes and says so (others: EIO)
 *   kill    the process is killed by SIGKILL just before it
 * With FAULT_SOCKETS set, the calls counted are instead those that send on
 * a socket (send, sendto, sendmsg: each message to a database server), and
 * the FAULT_KIND "cut" ends the connection there (as a server that goes
 * away, or a network that breaks, would).
 * FAULT_AT unset or 0: nothing fails. FAULT_COUNT, when set, names a file
 * that receives the number of calls counted, at exit. FAULT_SYNCS, when
 * set, names a file that receives at exit the number of syncs (fsync,
 * fdatasync) of files under the folder, then, one a line, each file there
 * (lock files ".lck" left out) that was changed after its last sync and is
 * still there: what a power loss could still take back. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long counted;
static long fault_at;
static int kind;  /* 0 none, 1 eio, 2 enospc, 3 short, 4 kill, 5 cut */
static int sockets;
static char folder[4096];
static size_t folder_length;
static int ready;
/* The file of the last call watched, and the files changed since their
 * last sync (FAULT_SYNCS). */
static char watched_path[4096];
static long syncs;
enum { kMaxFiles = 32 };
static char changed[kMaxFiles][4096];
static int changed_count;

static void setup(void) {
  if (ready) return;
  ready = 1;
  const char* dir = getenv("FAULT_DIR");
  const char* at = getenv("FAULT_AT");
  const char* k = getenv("FAULT_KIND");
  if (dir != NULL && realpath(dir, folder) != NULL) {
    folder_length = strlen(folder);
  }
  fault_at = at != NULL ? atol(at) : 0;
  if (k != NULL) {
    kind = strcmp(k, "eio") == 0      ? 1
           : strcmp(k, "enospc") == 0 ? 2
           : strcmp(k, "short") == 0  ? 3
           : strcmp(k, "kill") == 0   ? 4
           : strcmp(k, "cut") == 0    ? 5
                                      : 0;
  }
  sockets = getenv("FAULT_SOCKETS") != NULL;
}

/* Whether `fd` is a file under the folder. */
static int watched(int fd) {
  if (sockets || folder_length == 0) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  if (strncmp(path, folder, folder_length) != 0 ||
      (path[folder_length] != '/' && path[folder_length] != '\0')) {
    return 0;
  }
  memcpy(watched_path, path, (size_t)n + 1);
  return 1;
}

/* The file of the last call watched was changed, or synced. */
static void note_change(void) {
  if (watched_path[0] == '\0') return;
  for (int i = 0; i < changed_count; ++i) {
    if (strcmp(changed[i], watched_path) == 0) return;
  }
  if (changed_count < kMaxFiles) strcpy(changed[changed_count++], watched_path);
}
static void note_sync(void) {
  if (watched_path[0] == '\0') return;
  ++syncs;
  for (int i = 0; i < changed_count; ++i) {
    if (strcmp(changed[i], watched_path) == 0) {
      strcpy(changed[i], changed[--changed_count]);
      return;
    }
  }
}

/* 0: go on; else the fault to give: 1 EIO, 2 ENOSPC, 3 short. */
static int fault(int fd) {
  setup();
  watched_path[0] = '\0';
  if (!watched(fd)) return 0;
  ++counted;
  if (fault_at == 0 || counted != fault_at) return 0;
  if (kind == 4) {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
  return kind;
}

static int fail_with(int f) {
  errno = f == 2 ? ENOSPC : EIO;
  return -1;
}

#define REAL(name)                          \
  static __typeof__(&name) real_##name;     \
  if (real_##name == NULL)                  \
  real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write);
  int f = fault(fd);
  if (f == 3 && n > 1) return real_write(fd, buf, n / 2);
  if (f != 0) return fail_with(f);
  note_change();
  return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite);
  int f = fault(fd);
  if (f == 3 && n > 1) return real_pwrite(fd, buf, n / 2, at);
  if (f != 0) return fail_with(f);
  note_change();
  return real_pwrite(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  REAL(pwrite64);
  int f = fault(fd);
  if (f == 3 && n > 1) return real_pwrite64(fd, buf, n / 2, at);
  if (f != 0) return fail_with(f);
  note_change();
  return real_pwrite64(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* v, int count) {
  REAL(writev);
  int f = fault(fd);
  if (f == 3 && count > 0 && v[0].iov_len > 1) {
    struct iovec half = {v[0].iov_base, v[0].iov_len / 2};
    return real_writev(fd, &half, 1);
  }
  if (f != 0) return fail_with(f);
  note_change();
  return real_writev(fd, v, count);
}

int fsync(int fd) {
  REAL(fsync);
  int f = fault(fd);
  if (f != 0) return fail_with(f == 3 ? 1 : f);
  int rc = real_fsync(fd);
  if (rc == 0) note_sync();
  return rc;
}

int fdatasync(int fd) {
  REAL(fdatasync);
  int f = fault(fd);
  if (f != 0) return fail_with(f == 3 ? 1 : f);
  int rc = real_fdatasync(fd);
  if (rc == 0) note_sync();
  return rc;
}

int ftruncate(int fd, off_t size) {
  REAL(ftruncate);
  int f = fault(fd);
  if (f != 0) return fail_with(f == 3 ? 1 : f);
  note_change();
  return real_ftruncate(fd, size);
}

int ftruncate64(int fd, off64_t size) {
  REAL(ftruncate64);
  int f = fault(fd);
  if (f != 0) return fail_with(f == 3 ? 1 : f);
  note_change();
  return real_ftruncate64(fd, size);
}

int posix_fallocate(int fd, off_t at, off_t size) {
  REAL(posix_fallocate);
  int f = fault(fd);
  if (f != 0) return f == 2 ? ENOSPC : EIO;
  note_change();
  return real_posix_fallocate(fd, at, size);
}

int posix_fallocate64(int fd, off64_t at, off64_t size) {
  REAL(posix_fallocate64);
  int f = fault(fd);
  if (f != 0) return f == 2 ? ENOSPC : EIO;
  note_change();
  return real_posix_fallocate64(fd, at, size);
}

/* 0: go on; else the connection is ended (the call then fails). */
static int cut(int fd) {
  setup();
  if (!sockets) return 0;
  ++counted;
  if (fault_at == 0 || counted != fault_at) return 0;
  if (kind == 4) {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
  shutdown(fd, SHUT_RDWR);
  errno = ECONNRESET;
  return 1;
}

ssize_t send(int fd, const void* buf, size_t n, int flags) {
  REAL(send);
  if (cut(fd)) return -1;
  return real_send(fd, buf, n, flags);
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags,
               const struct sockaddr* to, socklen_t length) {
  REAL(sendto);
  if (cut(fd)) return -1;
  return real_sendto(fd, buf, n, flags, to, length);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  REAL(sendmsg);
  if (cut(fd)) return -1;
  return real_sendmsg(fd, message, flags);
}

static void report_syncs(void) {
  const char* out = getenv("FAULT_SYNCS");
  if (out == NULL) return;
  FILE* f = fopen(out, "w");
  if (f == NULL) return;
  fprintf(f, "%ld\n", syncs);
  for (int i = 0; i < changed_count; ++i) {
    const size_t n = strlen(changed[i]);
    struct stat st;
    if (n >= 4 && strcmp(changed[i] + n - 4, ".lck") == 0) continue;
    if (stat(changed[i], &st) != 0) continue;  /* taken away */
    fprintf(f, "%s\n", changed[i]);
  }
  fclose(f);
}

__attribute__((destructor)) static void report(void) {
  report_syncs();
  const char* out = getenv("FAULT_COUNT");
  if (out == NULL) return;
  FILE* f = fopen(out, "w");
  if (f == NULL) return;
  fprintf(f, "%ld\n", counted);
  fclose(f);
}
