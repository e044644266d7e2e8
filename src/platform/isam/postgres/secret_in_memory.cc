#include "platform/isam/postgres/secret_in_memory.h"

#include <sys/prctl.h>

#include <mutex>

namespace blz::isam {
namespace {

std::mutex secrets_mutex;
int secrets = 0;
int dumpable_before = 1;

}  // namespace

void hold_secret() {
  std::lock_guard<std::mutex> lock(secrets_mutex);
  if (secrets++ == 0) {
    dumpable_before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
}

void release_secret() {
  std::lock_guard<std::mutex> lock(secrets_mutex);
  if (secrets == 0) return;
  // Only a mark of 1 is put back: 2 (suid_dumpable) cannot be set by a
  // process itself, and 0 was there before.
  if (--secrets == 0 && dumpable_before == 1)
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

}  // namespace blz::isam
