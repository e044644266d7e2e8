#include "platform/isam/sqlite_split_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/isam/progress_ticker.h"
#include "platform/isam/record_conditions.h"

namespace blz::isam {
namespace {

// Records a worker keeps of one part; the search's own thread reads on
// from the last of them when the part holds more.
constexpr std::size_t kMostHeld = 64;
// A worker's connection: a small page cache (it reads each page once) and
// the busy timeout of the engine's own.
constexpr const char* kWorkerPragmas =
    "PRAGMA mmap_size=0; PRAGMA cache_size=-128";
constexpr int kBusyTimeoutMs = 5000;
// How often the waiting thread looks at the clock for the progress calls.
constexpr std::chrono::milliseconds kWaitSlice{5};

enum class PartState { kFree, kTaken, kDone, kFailed };

struct Part {
  KeyBounds bounds;
  PartState state = PartState::kFree;
  std::vector<std::string> held;  // records that may pass, in key order
  bool complete = true;           // false: the part goes on after them
};

class Split {
 public:
  Split(const ReaderOpening& opening, KeyRef key,
        const RecordConditions& conditions, std::vector<Part> parts)
      : opening_(opening),
        key_(key),
        conditions_(conditions),
        parts_(std::move(parts)) {}
  ~Split() { finish(); }

  void start(int workers) {
    for (int i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers; the search's own thread reads the rest
      }
    }
  }

  // Ends the workers: the parts they read are no longer wanted.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      for (sqlite3* db : open_) sqlite3_interrupt(db);
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  std::size_t size() const { return parts_.size(); }
  const KeyBounds& bounds(std::size_t i) const { return parts_[i].bounds; }

  // True when no worker had taken part i: it is the caller's to read now.
  bool take_for_caller(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (parts_[i].state != PartState::kFree) return false;
    parts_[i].state = PartState::kTaken;
    return true;
  }

  // Waits until a worker is done with part i (looking at the clock for
  // the progress calls meanwhile); false when it failed.
  bool wait_for(std::size_t i, ProgressTicker* ticker) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (parts_[i].state == PartState::kTaken) {
      if (!changed_.wait_for(lock, kWaitSlice, [&] {
            return parts_[i].state != PartState::kTaken;
          })) {
        lock.unlock();
        ticker->look();
        lock.lock();
      }
    }
    return parts_[i].state == PartState::kDone;
  }
  const Part& part(std::size_t i) const { return parts_[i]; }

 private:
  void work();
  // The next free part, taken; false when none is left or the search ends.
  bool next_part(std::size_t* i);

  const ReaderOpening& opening_;
  const KeyRef key_;
  const RecordConditions& conditions_;
  std::vector<Part> parts_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;  // guards the parts' state, held, stop_ and open_
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<sqlite3*> open_;  // the workers' connections, to interrupt
};

bool Split::next_part(std::size_t* i) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return false;
  for (std::size_t j = 0; j < parts_.size(); ++j) {
    if (parts_[j].state == PartState::kFree) {
      parts_[j].state = PartState::kTaken;
      *i = j;
      return true;
    }
  }
  return false;
}

void Split::work() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(opening_.name.c_str(), &db, opening_.flags, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return;  // the parts stay free for the others
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_exec(db, kWorkerPragmas, nullptr, nullptr, nullptr);
  RangeQuery query;
  bool usable = query.attach(db) == SQLITE_OK;
  if (usable) {
    std::lock_guard<std::mutex> lock(mutex_);
    usable = !stop_;
    if (usable) open_.push_back(db);
  }
  std::size_t i = 0;
  while (usable && next_part(&i)) {
    std::vector<std::string> held;
    // Each part in one statement, which is one read transaction.
    const int rc = query.visit(key_, parts_[i].bounds, &conditions_, nullptr,
                               [&](std::string_view r) {
                                 held.emplace_back(r);
                                 return held.size() >= kMostHeld;
                               });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Part& p = parts_[i];
      if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        p.held = std::move(held);
        p.complete = rc == SQLITE_DONE;
        p.state = PartState::kDone;
      } else {
        p.state = PartState::kFailed;  // the search's own thread reads it
      }
    }
    changed_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), db), open_.end());
  }
  query.detach();
  sqlite3_close(db);
}

}  // namespace

int split_search(
    const ReaderOpening& opening, KeyRef key, const KeySpec& key_spec,
    const KeyBounds& whole, const std::vector<std::string>& dividers,
    int workers, const RecordConditions& conditions, const RecordFilter& filter,
    ProgressTicker* ticker,
    const std::function<int(const KeyBounds&, std::string*)>& search_here,
    std::string* record) {
  // Parts: [low, d1), [d1, d2), ..., [dn, high].
  std::vector<Part> parts(dividers.size() + 1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    KeyBounds& b = parts[i].bounds;
    if (i == 0) {
      b.low = whole.low;
      b.low_inclusive = whole.low_inclusive;
    } else {
      b.low = dividers[i - 1];
    }
    if (i < dividers.size()) {
      b.high = dividers[i];
      b.high_inclusive = false;
    } else {
      b.high = whole.high;
      b.high_inclusive = whole.high_inclusive;
    }
  }
  Split split(opening, key, conditions, std::move(parts));
  // The first part is this thread's, which would otherwise wait for it.
  const bool first_taken = split.take_for_caller(0);
  split.start(workers);

  int rc = SQLITE_DONE;
  for (std::size_t i = 0; i < split.size() && rc == SQLITE_DONE; ++i) {
    const bool mine = (i == 0 && first_taken) || split.take_for_caller(i);
    if (mine || !split.wait_for(i, ticker)) {
      rc = search_here(split.bounds(i), record);
      continue;
    }
    const Part& p = split.part(i);
    for (const std::string& r : p.held) {
      ticker->tick();
      if (filter.accept(r)) {
        *record = r;
        rc = SQLITE_ROW;
        break;
      }
    }
    if (rc == SQLITE_DONE && !p.complete) {
      KeyBounds rest = p.bounds;
      rest.low = p.held.back().substr(key_spec.offset, key_spec.length);
      rest.low_inclusive = false;
      rc = search_here(rest, record);
    }
  }
  split.finish();
  return rc;
}

}  // namespace blz::isam
