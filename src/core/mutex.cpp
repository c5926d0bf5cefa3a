// Provisional mutex over std::recursive_mutex; the threads module replaces it.
#include "core/mutex.h"

#include <mutex>

Mutex::Mutex(const char* label) { Init(label); }
Mutex::~Mutex() { delete static_cast<std::recursive_mutex*>(impl_); }
int Mutex::Init(const char*) {
  if (!impl_) impl_ = new std::recursive_mutex();
  return 1;
}
bool Mutex::Lock() {
  if (!impl_) Init(nullptr);
  static_cast<std::recursive_mutex*>(impl_)->lock();
  return true;
}
void Mutex::Unlock() { static_cast<std::recursive_mutex*>(impl_)->unlock(); }
