// Every open object of one kind in this process (lock files, server
// connections), so that a forked child lets go of its copies at once: the
// descriptors, sockets and locks belong to the parent.
//
// T keeps the list's links as members `T* next_open_`, `T* prev_open_`,
// has `void abandon_after_fork()`, and befriends OpenInProcess<T>. Only
// objects without destructors are involved (a statically initialised
// mutex, plain pointers, a once flag): a process that ends with objects
// open, from any static destructor, still finds the list intact.
#ifndef BLZ_PLATFORM_ISAM_OPEN_IN_PROCESS_H_
#define BLZ_PLATFORM_ISAM_OPEN_IN_PROCESS_H_

#include <pthread.h>

namespace blz::isam {

template <typename T>
class OpenInProcess {
 public:
  // Puts t on the list (first installing the fork handlers).
  static void add(T* t) {
    pthread_once(&handlers_, install_handlers);
    pthread_mutex_lock(&mutex_);
    t->prev_open_ = nullptr;
    t->next_open_ = first_;
    if (first_ != nullptr) first_->prev_open_ = t;
    first_ = t;
    pthread_mutex_unlock(&mutex_);
  }

  // Takes t off the list; nothing when it is not on it.
  static void remove(T* t) {
    pthread_mutex_lock(&mutex_);
    if (t->prev_open_ != nullptr) {
      t->prev_open_->next_open_ = t->next_open_;
    } else if (first_ == t) {
      first_ = t->next_open_;
    }
    if (t->next_open_ != nullptr) t->next_open_->prev_open_ = t->prev_open_;
    t->next_open_ = t->prev_open_ = nullptr;
    pthread_mutex_unlock(&mutex_);
  }

 private:
  static void before_fork() { pthread_mutex_lock(&mutex_); }
  static void after_fork_parent() { pthread_mutex_unlock(&mutex_); }
  static void after_fork_child() {
    for (T* t = first_; t != nullptr;) {
      T* next = t->next_open_;
      t->abandon_after_fork();
      t->next_open_ = t->prev_open_ = nullptr;
      t = next;
    }
    first_ = nullptr;
    pthread_mutex_unlock(&mutex_);
  }
  static void install_handlers() {
    pthread_atfork(before_fork, after_fork_parent, after_fork_child);
  }

  static inline pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  static inline T* first_ = nullptr;
  static inline pthread_once_t handlers_ = PTHREAD_ONCE_INIT;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_OPEN_IN_PROCESS_H_
