// The records of the audio layer: the context, its listener, sources and buffers. The
// mixer reads them on the device thread under the context lock "ALC".
#pragma once
#include <atomic>
#include <cfloat>
#include <cstdint>

#include "audio/al/al.h"
#include "core/mutex.h"

namespace kval {

// Output positions a device can have (channel numbers of the speaker order).
constexpr int kMaxOutputs = 9;
enum SpeakerChannel {
  kFrontLeft = 0,
  kFrontRight = 1,
  kFrontCentre = 2,
  kLowFrequency = 3,
  kBackLeft = 4,
  kBackRight = 5,
  kBackCentre = 6,
  kSideLeft = 7,
  kSideRight = 8,
};

struct ALlistener {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float up[3] = {0, 1, 0};
  float at[3] = {0, 0, -1};
  float gain = 1.0f;
};

struct ALbuffer {
  ALbuffer* next = nullptr;
  ALbuffer* previous = nullptr;
  ALbuffer* queueNext = nullptr;
  ALbuffer* queuePrevious = nullptr;
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t format = 0;
  int32_t frequency = 0;
  int32_t originalFormat = 0;
  int32_t originalSize = 0;
  int32_t frameSize = 0;
  int32_t loopStart = 0;
  int32_t loopEnd = 0;
  // Raised while the buffer is a source's current buffer or sits in a queue; such a
  // buffer is neither refilled nor freed until it is released.
  int32_t inUse = 0;
  uint32_t flags = 0;  // kOwnsData
  uint32_t name = 0;
  const char* label = nullptr;
  bool queued = false;         // in some source's queue
  bool deletePending = false;  // deleted while in use: freed when released
  static constexpr uint32_t kOwnsData = 1;
};

struct ALsource {
  ALsource* next = nullptr;
  ALsource* previous = nullptr;
  ALbuffer* queueHead = nullptr;
  ALbuffer* queueTail = nullptr;
  int32_t buffersQueued = 0;
  int32_t buffersProcessed = 0;
  uint32_t listenerMask = 1;
  uint32_t name = 0;
  int32_t state = AL_INITIAL;
  uint8_t firstMix = 0;
  uint8_t flat = 0;
  float appliedGains[kMaxOutputs] = {};
  float appliedPitch = 0.0f;
  int64_t playTime = 0;
  int32_t framesMixed = 0;
  float pitch = 1.0f;
  float appliedGain = 1.0f;
  float gain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = FLT_MAX;
  float rolloffFactor = 1.0f;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  uint8_t relative = 0;
  uint8_t looping = 0;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t position_frames = 0;
  uint32_t position_fraction = 0;
  float dopplerFactor = 1.0f;
  ALbuffer* buffer = nullptr;
  int32_t sourceType = AL_UNDETERMINED;
  float resamplePitch = 1.0f;
  // The buffer given through AL_BUFFER, held until another one is given.
  ALbuffer* attached = nullptr;

  int32_t GetSampleOffset() const;
  float GetSecOffset() const;
  void SetOffset(uint32_t frames);
};

struct ALCcontext {
  int32_t lastError = AL_NO_ERROR;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  ALlistener listener;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  uint32_t playMask = 1;
  Mutex mutex{"ALC"};
  ALsource* sourceHead = nullptr;
  ALsource* sourceTail = nullptr;
  uint32_t nextSourceName = 1;
  ALsource* freeSources = nullptr;
  ALbuffer* bufferHead = nullptr;
  ALbuffer* bufferTail = nullptr;
  uint32_t nextBufferName = 1;
  ALCdevice_struct* device = nullptr;
};

// Records an error in the current context and in the global error word.
void alSetError(ALCcontext* context, ALenum error);
ALsource* LookupSource(ALCcontext* context, ALuint name);
ALbuffer* LookupBuffer(ALCcontext* context, ALuint name);

// What every getter checks first: a context, somewhere to write, and a name that is one
// of the context's records. Answers the record, or null with the error set.
template <typename Record>
Record* GetterTarget(ALCcontext* c, const void* out, ALuint name,
                     Record* (*lookup)(ALCcontext*, ALuint)) {
  if (!c) return nullptr;
  if (!out) {
    alSetError(c, AL_INVALID_VALUE);
    return nullptr;
  }
  Record* r = lookup(c, name);
  if (!r) alSetError(c, AL_INVALID_NAME);
  return r;
}

// Attaching or queueing a buffer holds it; releasing the last hold frees a buffer that
// was deleted meanwhile. Both run under the context lock.
void Buffer_Hold(ALbuffer* buffer);
void Buffer_Release(ALCcontext* context, ALbuffer* buffer);

// The audio manager's frame time (microseconds of Timing_Time), recorded at the start of
// each audio tick by the main thread; alSourcePlay stamps it on the source it starts, on
// whichever thread plays (the Ogg thread too), so it is atomic.
extern std::atomic<int64_t> g_AudioFrameTime;

}  // namespace kval
