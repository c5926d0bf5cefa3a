// The current context, the error word and the listener.
#include <atomic>
#include <new>

#include "audio/al/al_lock.h"
#include "audio/al/al_types.h"

namespace kval {

// Keeps the pointer to the current context and the last error, creates and destroys contexts, and
// sets the listener. The listener and distance model setters work under ContextLock and do nothing
// without a current context. An error goes both into its context and into one word shared by all
// contexts, and alGetError reads only the shared one. This frame time is stored here for the whole
// layer; alSourcePlay stamps it on each source it starts.
std::atomic<int64_t> g_AudioFrameTime{0};

namespace {
// Words without a lock: every thread only stores whole values into them.
std::atomic<ALCcontext*> g_currentContext{nullptr};
std::atomic<ALenum> g_error{AL_NO_ERROR};
}  // namespace

// A null context is allowed and sets just the shared word. A later error replaces one that has not
// been read yet.
void alSetError(ALCcontext* context, ALenum error) {
  if (context) context->lastError = error;
  g_error = error;
}

// The attributes are ignored. The new context is not made current, and null comes back when memory
// runs out.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* /*attributes*/) {
  ALCcontext* context = new (std::nothrow) ALCcontext();
  if (context) context->device = device;
  return context;
}

// Sources and buffers go with the context: their holds are released first, so buffers
// deleted while in use are freed too.
void alcDestroyContext(ALCcontext* context) {
  if (!context) return;
  ALCcontext* expected = context;
  // Clears the current pointer only if it is this context; destroying another one leaves the
  // current context in place.
  g_currentContext.compare_exchange_strong(expected, nullptr);
  // A block that a device thread is mixing from this context ends first.
  context->mutex.Lock();
  context->mutex.Unlock();
  auto freeSources = [context](ALsource* s) {
    while (s) {
      ALsource* next = s->next;
      if (s->attached) Buffer_Release(context, s->attached);
      for (ALbuffer* b = s->queueHead; b;) {
        // Fetched first because Buffer_Release may free `b`.
        ALbuffer* following = b->queueNext;
        b->queued = false;
        b->queueNext = b->queuePrevious = nullptr;
        Buffer_Release(context, b);
        b = following;
      }
      delete s;
      s = next;
    }
  };
  freeSources(context->sourceHead);
  // Deleted sources keep their holds on buffers, so the free list needs the same treatment as the
  // live one.
  freeSources(context->freeSources);
  for (ALbuffer* b = context->bufferHead; b;) {
    ALbuffer* next = b->next;
    // With the count at zero and the delete pending, the release below is certain to free the
    // buffer, whatever holds were counted.
    b->inUse = 0;
    b->deletePending = true;
    Buffer_Release(context, b);
    b = next;
  }
  delete context;
}

ALCboolean alcMakeContextCurrent(ALCcontext* context) {
  g_currentContext = context;
  return 1;
}

ALCcontext* AL_GetCurrentContext() {
  return g_currentContext;
}

ALenum alGetError() {
  // Reads and clears in one step, so an error stored by another thread in between is not lost.
  return g_error.exchange(AL_NO_ERROR, std::memory_order_relaxed);
}

void alDistanceModel(ALenum model) {
  ContextLock lock;
  if (!lock.context) return;
  // Relies on the six distance models having consecutive values, 0xD001 to 0xD006.
  if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED))
    lock.context->distanceModel = model;
  else
    alSetError(lock.context, AL_INVALID_VALUE);
}

void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
  ContextLock lock;
  if (!lock.context) return;
  float* target = nullptr;
  if (parameter == AL_POSITION)
    target = lock.context->listener.position;
  else if (parameter == AL_VELOCITY)
    target = lock.context->listener.velocity;
  if (!target) {
    alSetError(lock.context, AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerf(ALenum parameter, ALfloat value) {
  ContextLock lock;
  if (!lock.context) return;
  if (parameter != AL_GAIN) {
    alSetError(lock.context, AL_INVALID_ENUM);
    return;
  }
  // Written as a negated comparison so that NaN is refused along with negative values.
  if (!(value >= 0.0f)) {
    alSetError(lock.context, AL_INVALID_VALUE);
    return;
  }
  lock.context->listener.gain = value;
}

void alListenerfv(ALenum parameter, const ALfloat* values) {
  ContextLock lock;
  if (!lock.context) return;
  if (!values) {
    alSetError(lock.context, AL_INVALID_VALUE);
    return;
  }
  switch (parameter) {
    case AL_POSITION:
    case AL_VELOCITY:
      // This takes the context lock a second time on the same thread, so the mutex has to allow
      // its owner to lock it again.
      alListener3f(parameter, values[0], values[1], values[2]);
      return;
    case AL_GAIN:
      alListenerf(parameter, values[0]);
      return;
    case AL_ORIENTATION:
      // Needs six floats: the first three are the `at` vector and the next three the `up` vector.
      for (int i = 0; i < 3; ++i) {
        lock.context->listener.at[i] = values[i];
        lock.context->listener.up[i] = values[3 + i];
      }
      return;
    default:
      alSetError(lock.context, AL_INVALID_ENUM);
  }
}

void alSetPlayMask(ALuint mask) {
  // Sources copy the mask when they start, so a change affects only later calls of alSourcePlay.
  if (ALCcontext* context = g_currentContext) context->playMask = mask;
}

}  // namespace kval
