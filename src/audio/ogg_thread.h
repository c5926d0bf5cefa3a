// A decoding thread of the Ogg engine: serves every fourth channel, picking up the
// commands the main thread posts once per 16 ms cycle.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/al/al.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_log.h"
#include "core/mutex.h"
#include "core/thread.h"

struct AudioSound;

// False keeps the engine's threads from being started: tests then run the cycles
// themselves (COggThread::Cycle, COggSyncThread::Cycle) on their own thread.
extern bool g_OggRunThreads;

// What the decoding and the sync threads share: their channel arrays with the command
// copies, the taking of the posted commands (under the owner's lock), the thread start
// that reports its failure in the owner's text, and the pacing of a cycle to 16 ms.
bool OggChannels_Create(int32_t count, SOggChannel** channels, uint8_t** commandCopy);
void OggChannels_Release(SOggChannel** channels, uint8_t** commandCopy, int32_t* count);
void OggChannels_TakeCommands(SOggChannel* channels, uint8_t* commandCopy, int32_t count);
bool Ogg_StartThread(CThread* thread, CThread::Procedure procedure, void* owner, const char* name,
                     int priority, OggLog* log);
void Ogg_PaceCycle(int64_t cycleStart);

class COggThread {
 public:
  COggThread();
  ~COggThread();
  COggThread(const COggThread&) = delete;
  COggThread& operator=(const COggThread&) = delete;

  // Sets up count channels with global indices first, first + stride, ... on the
  // sources of those indices, and starts the thread. Refused (false) when a channel
  // would lie at or past the source count, or when the thread cannot be made.
  bool Start(int32_t first, int32_t stride, int32_t count, const kval::ALuint* sources,
             int32_t sourceCount);
  // Posts a play of the sound on the channel slot.
  void Play(int32_t slot, AudioSound* sound, bool loop, float startSeconds, uint32_t mask);
  // One cycle without its sleep: takes the posted commands and services the channels.
  // False when the thread was asked to stop.
  bool Cycle();
  static int32_t ThreadProc(CThread* thread);
  // Stops every playing channel and clears its active flag.
  void StopAllChannels();
  // Asks the thread to stop, waits for it and releases the channels.
  void StopThread();
  void FlushLog() { log.Flush(firstChannel); }
  // True when a channel plays the sound and is still active.
  bool IsPlayingSound(const AudioSound* sound);
  // Runs f on the slot's command fields under the lock; nothing for a slot outside.
  template <typename F>
  void WithChannel(int32_t slot, F f) {
    if (slot < 0 || slot >= channelCount) return;
    MutexLock lock(mutex);
    f(channels[slot]);
  }

  OggLog log;
  bool stopRequest = false;
  bool started = false;
  SOggChannel* channels = nullptr;
  int32_t channelCount = 0;
  int32_t firstChannel = 0;
  uint8_t* commandCopy = nullptr;
  Mutex mutex{"OggMutex"};
  CThread thread;
  std::atomic<bool> running{false};

 private:
  void ReleaseChannels();
};
