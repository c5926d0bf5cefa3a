// Buffers: names, the buffer list, data that is referred to rather than copied, and the
// hold count that keeps a buffer alive while a source can mix it.
#include <new>

#include "audio/al/al_lock.h"
#include "audio/al/al_types.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"

namespace kval {

namespace {

// Keeps the buffers of the current context in a doubly linked list and finds them by walking it.
// The entry points work under ContextLock and do nothing when no context is current. Deleting
// takes a buffer off the list at once, while its memory goes either then or in the last
// Buffer_Release, depending on inUse. This default label is shared by all unnamed buffers and told
// apart from heap copies by its address, not its text.
const char kDefaultLabel[] = "test";

// Frees the samples only if the buffer owns them, and the label only if it is not the shared
// default, which is not heap memory. The list links are not touched, so the caller has to deal
// with the neighbours first.
void FreeBuffer(ALbuffer* b) {
  if (b->flags & ALbuffer::kOwnsData) MemoryManager_Free(const_cast<uint8_t*>(b->data));
  if (b->label != kDefaultLabel) MemoryManager_Free(const_cast<char*>(b->label));
  delete b;
}

// A missing neighbour means the buffer sat at that end of the list, so the head or tail moves
// instead. The queue links are separate fields and stay as they are, which lets a deleted buffer
// remain in a source's queue until it is unqueued.
void UnlinkBuffer(ALCcontext* c, ALbuffer* b) {
  if (b->previous)
    b->previous->next = b->next;
  else
    c->bufferHead = b->next;
  if (b->next)
    b->next->previous = b->previous;
  else
    c->bufferTail = b->previous;
  b->next = b->previous = nullptr;
}

// The formats alBufferData takes. They are fewer than the size helpers know, and each has a
// nonzero sample size and channel count, so the frame size used as a divisor there is not zero.
bool AcceptedFormat(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Counts the bytes of one sample of one channel, not of a whole frame.
int aluBytesFromFormat(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_QUAD8_LOKI:
      return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_QUAD16_LOKI:
      return 2;
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_51CHN32:
    case AL_FORMAT_61CHN32:
    case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
      return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 8;
    default:
      return 0;
  }
}

int aluChannelsFromFormat(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
      return 1;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 2;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI:
      return 4;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32:
      return 6;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32:
      return 7;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32:
      return 8;
    default:
      return 0;
  }
}

// Zero stands for "no buffer" and matches nothing. Callers hold the context lock during the walk
// and pass a context that is not null.
ALbuffer* LookupBuffer(ALCcontext* context, ALuint name) {
  if (name == 0) return nullptr;
  for (ALbuffer* b = context->bufferHead; b; b = b->next)
    if (b->name == name) return b;
  return nullptr;
}

void Buffer_Hold(ALbuffer* buffer) {
  ++buffer->inUse;
}

// May free the buffer, so a caller must read whatever it needs from it, such as its queue links,
// before this call.
void Buffer_Release(ALCcontext* /*context*/, ALbuffer* buffer) {
  if (--buffer->inUse <= 0) {
    buffer->inUse = 0;
    if (buffer->deletePending) FreeBuffer(buffer);
  }
}

void alGenBuffers(ALsizei n, ALuint* names) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c || n < 1 || !names) return;
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = new (std::nothrow) ALbuffer();
    // The names made so far stay valid and the rest of the array is left unwritten; no error is
    // recorded.
    if (!b) return;
    // Names come from a rising counter and are not taken over from deleted buffers, unlike those
    // of sources.
    b->name = c->nextBufferName++;
    b->label = kDefaultLabel;
    b->previous = c->bufferTail;
    if (c->bufferTail)
      c->bufferTail->next = b;
    else
      c->bufferHead = b;
    c->bufferTail = b;
    names[i] = b->name;
  }
}

// A buffer still held by a source loses its name at once but is freed only when the
// last source lets go of it, so the mixer never reads freed memory.
void alDeleteBuffers(ALsizei n, const ALuint* names) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c || n < 1 || !names) return;
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = LookupBuffer(c, names[i]);
    // Unknown names are skipped without an error. A name given twice is covered too, since the
    // first pass has already unlinked its buffer.
    if (!b) continue;
    UnlinkBuffer(c, b);
    if (b->inUse > 0)
      b->deletePending = true;
    else
      FreeBuffer(b);
  }
}

ALboolean alIsBuffer(ALuint name) {
  ContextLock lock;
  if (!lock.context || name == 0) return 0;
  return LookupBuffer(lock.context, name) != nullptr;
}

void alBufferData(ALuint name, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  if (!c) return;
  ALbuffer* b = LookupBuffer(c, name);
  if (!b) {
    alSetError(c, AL_INVALID_NAME);
    return;
  }
  // A buffer attached to a source or waiting in a queue has a nonzero inUse, so its data cannot be
  // swapped while it may be mixed.
  if (size < 1 || b->inUse != 0 || !data) {
    alSetError(c, AL_INVALID_VALUE);
    return;
  }
  if (!AcceptedFormat(format)) {
    alSetError(c, AL_INVALID_ENUM);
    return;
  }
  // For AL_FORMAT_STEREO16 a frame is 2 * 2 = 4 bytes: a size of 4410 is refused, while 4408 is
  // taken and gives a loopEnd of 1102.
  int frameSize = aluBytesFromFormat(format) * aluChannelsFromFormat(format);
  if (size % frameSize != 0) {
    alSetError(c, AL_INVALID_VALUE);
    return;
  }
  // Owned data being replaced goes with its ownership.
  if ((b->flags & ALbuffer::kOwnsData) && b->data != data)
    MemoryManager_Free(const_cast<uint8_t*>(b->data));
  // Ownership does not carry over to the new data. The caller has to claim it again with
  // alBufferOwnsData after each call.
  b->flags &= ~ALbuffer::kOwnsData;
  b->format = b->originalFormat = format;
  b->size = b->originalSize = size;
  b->frequency = frequency;
  b->frameSize = frameSize;
  b->loopStart = 0;
  // Counted in frames and one past the last, which is why SetOffset subtracts one.
  b->loopEnd = size / frameSize;
  b->data = static_cast<const uint8_t*>(data);
}

void alBufferOwnsData(ALuint name) {
  ContextLock lock;
  if (!lock.context || name == 0) return;
  // From here on the data is released with MemoryManager_Free, so it must have been allocated by
  // that memory manager.
  if (ALbuffer* b = LookupBuffer(lock.context, name)) b->flags |= ALbuffer::kOwnsData;
}

void alBufferDebugName(ALuint name, const char* text) {
  ContextLock lock;
  if (!lock.context || name == 0) return;
  ALbuffer* b = LookupBuffer(lock.context, name);
  if (!b) return;
  if (b->label != kDefaultLabel) MemoryManager_Free(const_cast<char*>(b->label));
  // The duplicate belongs to the buffer and goes with it or at the next renaming. A null text puts
  // the shared label back.
  b->label = text ? VXStrDup(text) : kDefaultLabel;
}

void alGetBufferi(ALuint name, ALenum parameter, ALint* out) {
  ContextLock lock;
  ALCcontext* c = lock.context;
  ALbuffer* b = GetterTarget(c, out, name, LookupBuffer);
  if (!b) return;
  switch (parameter) {
    case AL_FREQUENCY:
      *out = b->frequency;
      return;
    // Bits of a single sample: AL_FORMAT_STEREO16 answers 16, not 32.
    case AL_BITS:
      *out = 8 * aluBytesFromFormat(b->format);
      return;
    case AL_CHANNELS:
      *out = aluChannelsFromFormat(b->format);
      return;
    case AL_SIZE:
      *out = b->size;
      return;
    default:
      alSetError(c, AL_INVALID_ENUM);
  }
}

}  // namespace kval
