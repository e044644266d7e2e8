// Core dumps while a secret is in this process's memory.
//
// libpq keeps the password of a connection (from ~/.pgpass, PGPASSFILE or
// a prompt) in memory for as long as the connection lives, and a core dump
// holds all of it: a file anyone who may read the dump can take the
// password from. While at least one secret is held, the process is marked
// not dumpable (prctl PR_SET_DUMPABLE 0: no core dump, and no other
// process of the same user may attach to it or read its memory); when the
// last is let go, the mark is put back as it was.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_SECRET_IN_MEMORY_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_SECRET_IN_MEMORY_H_

namespace blz::isam {

// One more secret in memory (nested: every hold needs its release).
void hold_secret();
// One fewer; the last puts the dumpable mark back.
void release_secret();

// Holds a secret for as long as it lives, or until released.
class SecretHold {
 public:
  SecretHold() = default;
  ~SecretHold() { release(); }
  SecretHold(const SecretHold&) = delete;
  SecretHold& operator=(const SecretHold&) = delete;

  void hold() {
    if (!held_) hold_secret();
    held_ = true;
  }
  void release() {
    if (held_) release_secret();
    held_ = false;
  }
  // In a forked child whose copy of the memory still holds the secret:
  // forgotten without putting the mark back.
  void forget() { held_ = false; }
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_SECRET_IN_MEMORY_H_
