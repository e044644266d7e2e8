#include "platform/isam/held_locks.h"

namespace blz::isam {

void HeldLocks::attach(RecordLocks* locks) {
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
  for (const std::string& prime : group_) held_.erase(prime);
  group_.clear();
}

void HeldLocks::clear() {
  held_.clear();
  group_.clear();
}

}  // namespace blz::isam
