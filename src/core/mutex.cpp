// Re-entrant mutex over a POSIX recursive mutex kept on the C heap.
#include "core/mutex.h"

#include <pthread.h>

#include <cstdlib>

Mutex::Mutex(const char* label) {
  Init(label);
}

Mutex::~Mutex() {
  if (!impl_) return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(impl_));
  free(impl_);
  impl_ = nullptr;
}

// Two threads may race to create a lazily made mutex: the first one to publish wins.
int Mutex::Init(const char*) {
  if (__atomic_load_n(&impl_, __ATOMIC_ACQUIRE)) return 1;
  auto* m = static_cast<pthread_mutex_t*>(malloc(sizeof(pthread_mutex_t)));
  if (!m) return 0;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    free(m);
    return 0;
  }
  void* expected = nullptr;
  if (!__atomic_compare_exchange_n(&impl_, &expected, m, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_ACQUIRE)) {
    pthread_mutex_destroy(m);
    free(m);
  }
  return 1;
}

bool Mutex::Lock() {
  if (!__atomic_load_n(&impl_, __ATOMIC_ACQUIRE)) Init(nullptr);
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(impl_));
  return true;
}

void Mutex::Unlock() {
  if (impl_) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(impl_));
}
