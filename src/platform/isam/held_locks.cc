/*
 * Remembers which keys were locked through a RecordLocks, so that a key already held is not asked
 * for twice. held_ is the full set; group_ marks those in it that must outlast a single change.
 * The flags from lock_for_change or lock_for_changes go to the matching release call, which
 * unlocks the key or adds it to group_.
 */
#include "platform/isam/held_locks.h"

namespace blz::isam {

void HeldLocks::attach(RecordLocks* locks) {
  // Only forgets, without unlocking: keys held through the former RecordLocks must not count as
  // held in the new one.
  clear();
  locks_ = locks;
}

RecordLocks::Result HeldLocks::lock(std::string_view prime, bool* newly) {
  *newly = false;
  if (holds(prime)) return RecordLocks::Result::kOk;
  if (!available()) return RecordLocks::Result::kFailed;
  RecordLocks::Result r = locks_->lock(prime);
  if (r == RecordLocks::Result::kOk) {
    held_.emplace(prime);
    *newly = true;
  }
  return r;
}

// The key stays in held_, so release_group passes it over and release_all_but_group now gives it
// back.
void HeldLocks::hand_to_caller(std::string_view prime) {
  if (auto it = group_.find(prime); it != group_.end()) group_.erase(it);
}

void HeldLocks::unlock(std::string_view prime) {
  auto it = held_.find(prime);
  if (it == held_.end()) return;
  held_.erase(it);
  if (auto g = group_.find(prime); g != group_.end()) group_.erase(g);
  if (locks_ != nullptr) locks_->unlock(prime);
}

RecordLocks::Result HeldLocks::lock_for_change(std::string_view prime,
                                               bool* temporary) {
  *temporary = false;
  // Without locking the change goes ahead unlocked, whereas lock() reports kFailed.
  if (!available() || holds(prime)) return RecordLocks::Result::kOk;
  RecordLocks::Result r = locks_->lock(prime);
  if (r == RecordLocks::Result::kOk) {
    held_.emplace(prime);
    *temporary = true;
  }
  return r;
}

void HeldLocks::release_for_change(std::string_view prime, bool in_group) {
  if (in_group) {
    group_.emplace(prime);
  } else {
    unlock(prime);
  }
}

std::vector<RecordLocks::Result> HeldLocks::lock_for_changes(
    const std::vector<std::string_view>& primes, std::vector<bool>* temporary) {
  std::vector<RecordLocks::Result> results(primes.size(),
                                           RecordLocks::Result::kOk);
  temporary->assign(primes.size(), false);
  if (!available()) return results;
  // The first time a key comes up it is asked for; a key twice in the list
  // is taken once.
  std::vector<std::string_view> wanted;
  // at[j] is the index in `primes` where wanted[j] first occurs. With A, B, A and B held, wanted
  // is {A} and at is {0}; results 0 and 2 get A's answer, but only flag 0 is set.
  std::vector<std::size_t> at;
  std::set<std::string_view> asked;
  for (std::size_t i = 0; i < primes.size(); ++i) {
    if (holds(primes[i]) || !asked.insert(primes[i]).second) continue;
    wanted.push_back(primes[i]);
    at.push_back(i);
  }
  if (wanted.empty()) return results;
  const std::vector<RecordLocks::Result> got = locks_->lock_each(wanted);
  for (std::size_t j = 0; j < wanted.size(); ++j) {
    // A key the answer does not cover counts as not locked.
    const RecordLocks::Result r =
        j < got.size() ? got[j] : RecordLocks::Result::kFailed;
    if (r == RecordLocks::Result::kOk) {
      held_.emplace(wanted[j]);
      (*temporary)[at[j]] = true;
    }
    for (std::size_t i = at[j]; i < primes.size(); ++i) {
      if (primes[i] == wanted[j]) results[i] = r;
    }
  }
  return results;
}

void HeldLocks::release_for_changes(const std::vector<std::string_view>& primes,
                                    const std::vector<bool>& temporary,
                                    bool in_group) {
  std::vector<std::string_view> released;
  for (std::size_t i = 0; i < primes.size(); ++i) {
    if (!temporary[i]) continue;
    if (in_group) {
      group_.emplace(primes[i]);
    } else if (auto it = held_.find(primes[i]); it != held_.end()) {
      // Views held_'s own string, so the entry must stay until unlock_each has run.
      released.push_back(*it);
    }
  }
  if (released.empty() || locks_ == nullptr) return;
  locks_->unlock_each(released);
  // Needs each key flagged once at most, as lock_for_changes does: a second find would give end(),
  // which erase must not get.
  for (std::string_view prime : released) held_.erase(held_.find(prime));
}

void HeldLocks::release_all_but_group() {
  if (held_.empty() || locks_ == nullptr) return;
  if (group_.empty()) {
    locks_->unlock_all();
    held_.clear();
    return;
  }
  std::vector<std::string_view> released;
  for (const std::string& prime : held_) {
    if (group_.count(prime) == 0) released.push_back(prime);
  }
  locks_->unlock_each(released);
  for (std::string_view prime : released) held_.erase(held_.find(prime));
}

void HeldLocks::release_group() {
  if (locks_ != nullptr && !group_.empty()) {
    locks_->unlock_each(
        std::vector<std::string_view>(group_.begin(), group_.end()));
  }
  // Keys the caller holds are not in group_ and stay locked.
  for (const std::string& prime : group_) held_.erase(prime);
  group_.clear();
}

void HeldLocks::clear() {
  held_.clear();
  group_.clear();
}

}  // namespace blz::isam
