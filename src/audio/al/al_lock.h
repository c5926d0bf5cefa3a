// Holds the current context's lock "ALC" for the body of an entry point.
#pragma once
#include "audio/al/al_types.h"

namespace kval {

struct ContextLock {
  ContextLock() : context(AL_GetCurrentContext()) {
    if (context) context->mutex.Lock();
  }
  ~ContextLock() {
    if (context) context->mutex.Unlock();
  }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;
  ALCcontext* const context;
};

}  // namespace kval
