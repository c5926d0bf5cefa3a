// Sources: names, the source list and its free list, state changes, parameters and
// buffer queues.
#include <new>

#include "audio/al/al_lock.h"
#include "audio/al/al_types.h"

namespace kval {

// Creates, recycles and controls the sources of the current context. Live sources sit in a doubly
// linked list; deleted ones move to a free list and are handed out again under their old names.
// The entry points work under ContextLock and pass over unknown names in silence. `attached` is
// the buffer given through AL_BUFFER, the queue holds those added by alSourceQueueBuffers, and
// `buffer` is the one that offsets are measured against. Attached and queued buffers are each
// held, so they outlive their own deletion.
ALsource* LookupSource(ALCcontext* context, ALuint name) {
  for (ALsource* s = context->sourceHead; s; s = s->next)
    if (s->name == name) return s;
  return nullptr;
}

// The stored position counts only while playing or paused. In any other state the answer is 0,
// even if position_frames still has a value.
int32_t ALsource::GetSampleOffset() const {
  if (state != AL_PLAYING && state != AL_PAUSED) return 0;
  return (int32_t)position_frames;
}

float ALsource::GetSecOffset() const {
  if (state != AL_PLAYING && state != AL_PAUSED) return 0.0f;
  // alBufferData stores the frequency unchecked, so the division needs this guard. At 44100 Hz,
  // position 22050 gives 0.5 seconds.
  if (!buffer || buffer->frequency <= 0) return 0.0f;
  return (float)position_frames / (float)buffer->frequency;
}

// An offset past the end of the current buffer is clamped to its last frame, so the
// mixer never reads outside the buffer's data.
void ALsource::SetOffset(uint32_t frames) {
  if (buffer) {
    // loopEnd is one past the last frame: 1102 clamps to 1101, and a buffer without data clamps to
    // 0. With no buffer at all the offset is stored as given.
    uint32_t last = buffer->loopEnd > 0 ? (uint32_t)buffer->loopEnd - 1 : 0;
    if (frames > last) frames = last;
  }
  position_frames = frames;
}

namespace {

// Overwrites both links, so a source taken from the free list must have had its `next` read
// beforehand.
void AppendSource(ALCcontext* c, ALsource* s) {
  s->next = nullptr;
  s->previous = c->sourceTail;
  if (c->sourceTail)
    c->sourceTail->next = s;
  else
    c->sourceHead = s;
  c->sourceTail = s;
}

// Only for a source in the live list. It clears `next`, so a loop over the list has to save that
// pointer first.
void UnlinkSource(ALCcontext* c, ALsource* s) {
  if (s->previous)
    s->previous->next = s->next;
  else
    c->sourceHead = s->next;
  if (s->next)
    s->next->previous = s->previous;
  else
    c->sourceTail = s->previous;
  s->next = s->previous = nullptr;
}

// Clamps an offset in frames from a float (NaN and negatives were refused before).
uint32_t FramesFrom(double value) {
  // Converting a double too large for uint32_t is undefined in C++, so large values stop at the
  // maximum here. SetOffset then brings them down to the buffer's length.
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return (uint32_t)value;
}

}  // namespace

void alGenSources(ALsizei n, ALuint* names) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c || n < 1 || !names) return;
  for (ALsizei i = 0; i < n; ++i) {
    // Recycled sources go first and keep the name they had; the name counter moves only when a new
    // one is allocated.
    ALsource* s = c->freeSources;
    if (s) {
      c->freeSources = s->next;
    } else {
      s = new (std::nothrow) ALsource();
      if (!s) return;
      s->name = c->nextSourceName++;
    }
    AppendSource(c, s);
    names[i] = s->name;
  }
}

void alDeleteSources(ALsizei n, const ALuint* names) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c || n < 1 || !names) return;
  // The outer loop runs over the sources rather than the names, so a name listed twice deletes its
  // source once.
  for (ALsource* s = c->sourceHead; s;) {
    ALsource* next = s->next;
    for (ALsizei i = 0; i < n; ++i) {
      if (names[i] == s->name) {
        UnlinkSource(c, s);
        // The free list is linked through `next` alone, and the source deleted last is reused
        // first.
        s->next = c->freeSources;
        c->freeSources = s;
        // Going on after a match could push the same source onto the free list twice and link it
        // to itself.
        break;
      }
    }
    s = next;
  }
}

void alSourcePlay(ALuint name) {
  ContextLock lock;
  if (!lock.context) return;
  ALsource* s = LookupSource(lock.context, name);
  if (!s) return;
  // Kept because the state is overwritten next, and only a paused source resumes where it was. Any
  // other state, playing included, starts again at frame 0.
  int32_t old = s->state;
  s->state = AL_PLAYING;
  // Replaces whatever alSourceListenerMask set earlier, so a mask for a single source has to be
  // set after the play call.
  s->listenerMask = lock.context->playMask;
  s->playTime = g_AudioFrameTime.load(std::memory_order_relaxed);
  s->firstMix = 1;
  if (old != AL_PAUSED) {
    s->position_frames = 0;
    s->position_fraction = 0;
  }
  s->framesMixed = 0;
}

void alSourcePause(ALuint name) {
  ContextLock lock;
  if (!lock.context) return;
  if (ALsource* s = LookupSource(lock.context, name)) s->state = AL_PAUSED;
}

void alSourceStop(ALuint name) {
  ContextLock lock;
  if (!lock.context) return;
  if (ALsource* s = LookupSource(lock.context, name)) {
    s->state = AL_STOPPED;
    // Stopping counts the whole queue as processed, so a caller that polls AL_BUFFERS_PROCESSED
    // can take back all of it.
    s->buffersProcessed = s->buffersQueued;
  }
}

void alSourcei(ALuint name, ALenum parameter, ALint value) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c) return;
  ALsource* s = LookupSource(c, name);
  if (!s) return;
  switch (parameter) {
    case AL_BUFFER: {
      // A paused source is refused as well as a playing one; it has to be stopped first.
      if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
        alSetError(c, AL_INVALID_VALUE);
        return;
      }
      // Both 0 and a name that is not found give null here, which detaches the present buffer
      // without an error.
      ALbuffer* b = value ? LookupBuffer(c, (ALuint)value) : nullptr;
      // The source holds the buffer it was given until it is given another one.
      if (b) Buffer_Hold(b);
      ALbuffer* old = s->attached;
      s->buffer = b;
      s->attached = b;
      if (b) {
        s->position_frames = (uint32_t)b->loopStart;
      } else {
        s->position_frames = 0;
        s->buffersProcessed = 0;
      }
      // Comes last, when the source no longer points at the old buffer, because a buffer deleted
      // while attached is freed by this release.
      if (old) Buffer_Release(c, old);
      return;
    }
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
      if (value != 0 && value != 1) {
        alSetError(c, AL_INVALID_VALUE);
        return;
      }
      (parameter == AL_LOOPING ? s->looping : s->relative) = (uint8_t)value;
      return;
    case AL_DISTANCE_MODEL:
      s->distanceModel = value;
      return;
    case AL_FLAT_SOURCE:
      s->flat = value != 0;
      return;
    default:
      alSetError(c, AL_INVALID_ENUM);
  }
}

void alSourcef(ALuint name, ALenum parameter, ALfloat v) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c) return;
  ALsource* s = LookupSource(c, name);
  if (!s) return;
  // A coarse test: values inside the range that have no case below, such as AL_POSITION (0x1004),
  // get the same error from the default branch.
  if (parameter > AL_DOPPLER_FACTOR ||
      (parameter != AL_DOPPLER_FACTOR && (parameter < 0x1001 || parameter > 0x1026))) {
    alSetError(c, AL_INVALID_ENUM);
    return;
  }
  // Records the error itself, so the cases just skip their store. NaN fails both comparisons and
  // is refused too.
  auto inRange = [&](float lo, float hi) {
    if (v >= lo && v <= hi) return true;
    alSetError(c, AL_INVALID_VALUE);
    return false;
  };
  // The largest finite float, so infinity is out of range.
  constexpr float kAny = 3.4028235e38f;
  switch (parameter) {
    case AL_DOPPLER_FACTOR:
      if (inRange(0, 1)) s->dopplerFactor = v;
      return;
    case AL_CONE_INNER_ANGLE:
      if (inRange(0, 360)) s->coneInnerAngle = v;
      return;
    case AL_CONE_OUTER_ANGLE:
      if (inRange(0, 360)) s->coneOuterAngle = v;
      return;
    case AL_PITCH:
      // Zero is accepted but stored as 0.001, which keeps a pitch set here above zero.
      if (inRange(0, kAny)) s->pitch = v < 0.001f ? 0.001f : v;
      return;
    case AL_GAIN:
      if (inRange(0, kAny)) s->gain = v;
      return;
    case AL_MIN_GAIN:
      if (inRange(0, 1)) s->minGain = v;
      return;
    case AL_MAX_GAIN:
      if (inRange(0, 1)) s->maxGain = v;
      return;
    case AL_REFERENCE_DISTANCE:
      if (inRange(0, kAny)) s->referenceDistance = v;
      return;
    case AL_ROLLOFF_FACTOR:
      if (inRange(0, kAny)) s->rolloffFactor = v;
      return;
    case AL_MAX_DISTANCE:
      if (inRange(0, kAny)) s->maxDistance = v;
      return;
    case AL_CONE_OUTER_GAIN:
      if (inRange(0, 1)) s->coneOuterGain = v;
      return;
    case AL_SEC_OFFSET:
      // The buffer's frequency turns seconds into frames: 0.5 at 44100 Hz is frame 22050. Without
      // a buffer a valid value is dropped with no error.
      if (inRange(0, kAny) && s->buffer)
        s->SetOffset(FramesFrom((double)s->buffer->frequency * (double)v));
      return;
    case AL_SAMPLE_OFFSET:
      if (inRange(0, kAny)) s->SetOffset(FramesFrom(v));
      return;
    case AL_BYTE_OFFSET:
      // Only the range check has an effect, through the error it may record. The value is not
      // kept, and both getters answer 0 for this parameter.
      inRange(0, kAny);
      return;
    default:
      alSetError(c, AL_INVALID_ENUM);
  }
}

void alSource3f(ALuint name, ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c) return;
  ALsource* s = LookupSource(c, name);
  if (!s) return;
  float* target = parameter == AL_POSITION    ? s->position
                  : parameter == AL_VELOCITY  ? s->velocity
                  : parameter == AL_DIRECTION ? s->direction
                                              : nullptr;
  // An unknown parameter leaves all three vectors untouched.
  if (!target) {
    alSetError(c, AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alGetSourcei(ALuint name, ALenum parameter, ALint* out) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  ALsource* s = GetterTarget(c, out, name, LookupSource);
  if (!s) return;
  switch (parameter) {
    case AL_SOURCE_RELATIVE:
      *out = s->relative;
      return;
    case AL_LOOPING:
      *out = s->looping;
      return;
    case AL_CONE_INNER_ANGLE:
      *out = (ALint)s->coneInnerAngle;
      return;
    case AL_CONE_OUTER_ANGLE:
      *out = (ALint)s->coneOuterAngle;
      return;
    case AL_REFERENCE_DISTANCE:
      *out = (ALint)s->referenceDistance;
      return;
    // The cast drops the fraction, so a factor of 0.5 reads as 0 here; alGetSourcef gives the
    // exact value.
    case AL_ROLLOFF_FACTOR:
      *out = (ALint)s->rolloffFactor;
      return;
    case AL_MAX_DISTANCE:
      // The default (the largest float) does not fit: answer the largest integer.
      *out = s->maxDistance >= 2147483647.0f ? 2147483647 : (ALint)s->maxDistance;
      return;
    case AL_DOPPLER_FACTOR:
      *out = (ALint)s->dopplerFactor;
      return;
    // Tells whether the source has a buffer, as 1 or 0, and not which one.
    case AL_BUFFER:
      *out = s->buffer ? 1 : 0;
      return;
    case AL_SOURCE_STATE:
      *out = s->state;
      return;
    case AL_BUFFERS_QUEUED:
      *out = s->buffersQueued;
      return;
    case AL_BUFFERS_PROCESSED:
      *out = s->buffersProcessed;
      return;
    // Whole seconds only: 1.9 reads as 1.
    case AL_SEC_OFFSET:
      *out = (ALint)s->GetSecOffset();
      return;
    case AL_SAMPLE_OFFSET:
      *out = s->GetSampleOffset();
      return;
    case AL_BYTE_OFFSET:
      *out = 0;
      return;
    case AL_SOURCE_TYPE:
      *out = AL_UNDETERMINED;
      return;
    case AL_DISTANCE_MODEL:
      *out = s->distanceModel;
      return;
    default:
      alSetError(c, AL_INVALID_ENUM);
  }
}

void alGetSourcef(ALuint name, ALenum parameter, ALfloat* out) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  ALsource* s = GetterTarget(c, out, name, LookupSource);
  if (!s) return;
  switch (parameter) {
    case AL_DOPPLER_FACTOR:
      *out = s->dopplerFactor;
      return;
    case AL_CONE_INNER_ANGLE:
      *out = s->coneInnerAngle;
      return;
    case AL_CONE_OUTER_ANGLE:
      *out = s->coneOuterAngle;
      return;
    case AL_PITCH:
      *out = s->pitch;
      return;
    case AL_MIN_GAIN:
      *out = s->minGain;
      return;
    case AL_MAX_GAIN:
      *out = s->maxGain;
      return;
    case AL_REFERENCE_DISTANCE:
      *out = s->referenceDistance;
      return;
    case AL_ROLLOFF_FACTOR:
      *out = s->rolloffFactor;
      return;
    case AL_CONE_OUTER_GAIN:
      *out = s->coneOuterGain;
      return;
    case AL_MAX_DISTANCE:
      *out = s->maxDistance;
      return;
    // Reads appliedGain, not the `gain` field that alSourcef writes, so a value just set need not
    // come back at once.
    case AL_GAIN:
      *out = s->appliedGain;
      return;
    case AL_SEC_OFFSET:
      *out = s->GetSecOffset();
      return;
    case AL_SAMPLE_OFFSET:
      *out = (float)s->GetSampleOffset();
      return;
    case AL_BYTE_OFFSET:
      *out = 0.0f;
      return;
    default:
      alSetError(c, AL_INVALID_ENUM);
  }
}

void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* buffers) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c || !buffers) return;
  ALsource* s = LookupSource(c, name);
  if (!s) return;
  // A buffer can sit in one queue only (its links are in the buffer): refuse the whole
  // call when any named buffer is queued already or named twice.
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = buffers[i] ? LookupBuffer(c, buffers[i]) : nullptr;
    // Zero and unknown names are passed over here and in the second loop, so they neither fail the
    // call nor enter the queue. This first loop changes nothing, which leaves the queue intact on
    // a refusal.
    if (!b) continue;
    bool twice = false;
    // Looks only at earlier places in the array: for 5, 7, 5 the repeat shows up at the third.
    for (ALsizei j = 0; j < i; ++j) twice = twice || buffers[j] == buffers[i];
    if (b->queued || twice) {
      alSetError(c, AL_INVALID_VALUE);
      return;
    }
  }
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = buffers[i] ? LookupBuffer(c, buffers[i]) : nullptr;
    if (!b) continue;
    b->queueNext = nullptr;
    b->queuePrevious = s->queueTail;
    if (s->queueTail)
      s->queueTail->queueNext = b;
    else
      s->queueHead = b;
    s->queueTail = b;
    b->queued = true;
    // One hold for each place in a queue, given back by alSourceUnqueueBuffers or when the context
    // is destroyed.
    Buffer_Hold(b);
    ++s->buffersQueued;
  }
  // The queue's head becomes the current buffer only if the source has none, so one that is
  // already set stays.
  if (!s->buffer) s->buffer = s->queueHead;
}

void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* out) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c) return;
  ALsource* s = LookupSource(c, name);
  if (!s) return;
  // Asking for more than the queue holds fails as a whole, with nothing removed and `out`
  // unwritten.
  if (n > s->buffersQueued) {
    alSetError(c, AL_INVALID_VALUE);
    return;
  }
  if (n < 1 || !out) return;
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = s->queueHead;
    if (!b) break;
    // The name and links are read before the release below, which may free the buffer. One deleted
    // while queued still reports its old name.
    out[i] = b->name;
    s->queueHead = b->queueNext;
    if (s->queueHead)
      s->queueHead->queuePrevious = nullptr;
    else
      s->queueTail = nullptr;
    b->queueNext = b->queuePrevious = nullptr;
    b->queued = false;
    // The pointer must not outlive the hold. The next alSourceQueueBuffers call then picks the
    // queue's head as the current buffer.
    if (s->buffer == b) s->buffer = nullptr;
    --s->buffersQueued;
    --s->buffersProcessed;
    Buffer_Release(c, b);
  }
}

void alSourceListenerMask(ALuint name, ALuint mask) {
  ContextLock lock;
  if (!lock.context) return;
  // Lasts until the next alSourcePlay on this source, which copies the context's play mask over
  // it.
  if (ALsource* s = LookupSource(lock.context, name)) s->listenerMask = mask;
}

}  // namespace kval
