// One stream slot of the Ogg engine: a vorbisfile stream decoded into two alternating
// halves of a PCM buffer, each handed to one of two AL buffers queued on the slot's
// source. Sync-group slots decode the same way but have no source; their group mixes.
#pragma once
#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>

#include "audio/al/al.h"

struct AudioSound;
struct OggLog;
class Mutex;

// Bits of a slot's pending command byte.
enum OggCommand : uint8_t {
  kOggPlay = 1,
  kOggLoop = 2,
  kOggPaused = 4,  // paused before the thread took the play
  kOggStop = 8,    // the whole byte is set to this
  kOggSeek = 16,
};

// Playing states of a slot.
enum OggState : int32_t {
  kOggIdle = 0,
  kOggPlaying = 1,
  kOggPlayingLooped = 2,
  kOggDraining = 3,  // the data has ended; the queued blocks are still playing
};

struct SOggChannel {
  static constexpr int32_t kHalfBytes = 16384;

  SOggChannel();
  ~SOggChannel();
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;

  // Makes the two AL buffers (between two AL error checks) and the PCM buffer. False
  // when the PCM buffer could not be had.
  bool Init(kval::ALuint sourceName, int32_t global, OggLog* messages, Mutex* lock);
  // Deletes the AL buffers and frees the PCM buffer (the stream must be closed).
  void Release();

  // Opens the current sound's stream: a streamed sound from its resolved path, any
  // other from its compressed bytes through the in-memory callbacks. Fills rate,
  // channels and total frames. False, with a message, when it does not open.
  bool Open();
  // Closes the stream when one is open.
  void Close();
  // Decodes up to one half into the half selected by the next-half index (which is not
  // changed). Looping rewinds at the end of the data. Answers the bytes decoded; 0 for
  // none and for a decoding error.
  int32_t Decode(bool loop);
  // Decodes one half and gives it to the AL buffer; flips the half. The bytes given.
  int32_t Fill(kval::ALuint buffer, bool loop);

  // The decoding thread's operations on a slot with a source.
  void Start(bool loop, int32_t seekMs, bool paused);
  void Service(bool looped);
  void SeekTo(int32_t ms);
  void Stop();
  // Stops the slot and clears its active flag under the owner's lock.
  void Finish();
  // The active flag read under the owner's lock.
  bool IsActive();
  // Posts a play (command 1, 3 with loop, plus 16 with a start). The caller holds the
  // owner's lock.
  void PostPlay(AudioSound* what, bool loop, float startSeconds, uint32_t mask);
  // The thread's copy of the posted command, which is cleared; the pending sound becomes
  // current and the pending seek becomes milliseconds. The caller holds the lock.
  uint8_t TakeCommand();

  OggVorbis_File file;
  int32_t rate = 0;
  int32_t channels = 0;
  uint8_t* pcm = nullptr;
  uint8_t* halves[2] = {nullptr, nullptr};
  int32_t nextHalf = 0;
  kval::ALuint buffers[2] = {0, 0};
  kval::ALuint source = 0;  // 0 for sync-group slots
  int32_t globalIndex = -1;
  AudioSound* sound = nullptr;  // current: copied from the pending sound each cycle
  uint32_t readPosition = 0;    // into the current sound's compressed bytes
  int32_t state = kOggIdle;
  uint8_t buffersCreated = 0;
  uint8_t active = 0;
  uint8_t command = 0;
  AudioSound* pendingSound = nullptr;
  uint32_t listenerMask = 1;
  std::atomic<int32_t> buffersPlayed{0};
  int32_t seekMs = 0;
  float pendingSeek = 0.0f;
  float previousGain = 1.0f;
  int64_t totalFrames = INT64_MAX;
  bool open = false;
  OggLog* log = nullptr;
  Mutex* mutex = nullptr;
};

// The in-memory callbacks; the data source is the SOggChannel whose current sound holds
// the bytes.
size_t OggMem_Read(void* dest, size_t size, size_t count, void* channel);
int OggMem_Seek(void* channel, ogg_int64_t offset, int whence);
int OggMem_Close(void* channel);
long OggMem_Tell(void* channel);
ov_callbacks OggMem_Callbacks();

// Opens a file stream; the stream owns the file once open. 0 or the failure code, with
// "Could not open Ogg file" or "ov_open error" written to the log.
int Ogg_OpenFile(OggVorbis_File* file, const char* path, OggLog* log);

// Works out the bundle path of a streamed sound that has none yet and keeps it when the
// file exists. True when the sound has a path afterwards.
bool Ogg_ResolvePath(AudioSound* sound);

// Opens the sound once and records its length, rate, channels and total frames.
void Ogg_ReadStreamInfo(AudioSound* sound);

// A source's AL_SOURCE_STATE, and the taking of every buffer off its queue.
kval::ALint Ogg_SourceState(kval::ALuint source);
void Ogg_UnqueueAll(kval::ALuint source);

// Takes each finished buffer off the source's queue and hands it to refill, in queue
// order. A stopped source has played every queued buffer, the one it ended in too, so
// then all of them count as finished.
template <typename F>
void Ogg_RecycleBuffers(kval::ALuint source, bool stopped, F refill) {
  kval::ALint done = 0;
  kval::alGetSourcei(source, stopped ? kval::AL_BUFFERS_QUEUED : kval::AL_BUFFERS_PROCESSED, &done);
  for (kval::ALint i = 0; i < done; ++i) {
    kval::ALuint b = 0;
    kval::alSourceUnqueueBuffers(source, 1, &b);
    if (b == 0) break;
    refill(b);
  }
}
