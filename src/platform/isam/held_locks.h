// Which record locks one open of an indexed file holds, and which of them a
// change group keeps to its end.
//
// A rewrite or delete takes the record's lock for itself when the caller
// did not hold it; outside a change group it gives it back at once, inside
// one it is kept until the group ends, so that nobody reads and locks a
// record whose change is not yet committed and then writes over it.
#ifndef BLZ_PLATFORM_ISAM_HELD_LOCKS_H_
#define BLZ_PLATFORM_ISAM_HELD_LOCKS_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/isam/engine.h"

namespace blz::isam {

class HeldLocks {
 public:
  // Works through `locks` from now on (nullptr: none; nothing is held).
  void attach(RecordLocks* locks);

  bool available() const { return locks_ != nullptr && locks_->available(); }
  bool holds(std::string_view prime) const {
    return held_.find(prime) != held_.end();
  }

  // Takes the lock for a locked read; `*newly`: it was not held before.
  RecordLocks::Result lock(std::string_view prime, bool* newly);
  // Gives back a lock that lock() took newly, for a read that failed.
  void unlock(std::string_view prime);
  // The locked read succeeded: a lock the group kept is the caller's now.
  void hand_to_caller(std::string_view prime);

  // The lock for one change, unless held already. `*temporary`: it was
  // taken for this change alone and must go to release_for_change.
  RecordLocks::Result lock_for_change(std::string_view prime, bool* temporary);
  // Releases a lock taken for one change, or keeps it for the open group.
  void release_for_change(std::string_view prime, bool in_group);
  // lock_for_change for several records at once (one request for the
  // locks not held): one result and `temporary` flag per key.
  std::vector<RecordLocks::Result> lock_for_changes(
      const std::vector<std::string_view>& primes,
      std::vector<bool>* temporary);
  // release_for_change for those the flags mark (one request).
  void release_for_changes(const std::vector<std::string_view>& primes,
                           const std::vector<bool>& temporary, bool in_group);

  // Releases every lock except those the open group keeps (commit).
  void release_all_but_group();
  // The group ended: the locks it kept go.
  void release_group();
  // Forgets everything (the open is closed; its locks went with it).
  void clear();

 private:
  RecordLocks* locks_ = nullptr;
  std::set<std::string, std::less<>> held_;
  std::set<std::string, std::less<>> group_;  // kept for the change group
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_HELD_LOCKS_H_
