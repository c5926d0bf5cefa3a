// A sync group of the Ogg engine: up to 32 sounds decoded in lock-step and mixed into
// one flat source, so that they stay sample-aligned whatever their gains do.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/al/al.h"
#include "audio/ogg_log.h"
#include "core/mutex.h"
#include "core/thread.h"

struct AudioSound;
struct SOggChannel;

class COggSyncThread {
 public:
  static constexpr int32_t kSlots = 32;
  static constexpr int32_t kHalfBytes = 16384;

  COggSyncThread(bool looping);
  ~COggSyncThread();
  COggSyncThread(const COggSyncThread&) = delete;
  COggSyncThread& operator=(const COggSyncThread&) = delete;

  // Makes the 32 slots, the mixing area, the group's flat source and its buffers, and
  // starts the thread. False (cleaned up) when any of it fails.
  bool Start(int32_t index, int32_t stride, int32_t count);
  // Posts the sound into the next free slot, which keeps the channel as its global
  // index. The slot, or -1 (with a message) when all are taken.
  int32_t AddSound(AudioSound* sound, bool loop, float startSeconds, uint32_t mask,
                   int32_t channel);
  // One cycle without its sleep. False when the thread must end; *sleep tells whether
  // the cycle wants its pause.
  bool Cycle(bool* sleep);
  static int32_t ThreadProc(CThread* thread);

  // Opens the streams of the first n slots and mixes their first block. False when a
  // stream cannot be opened.
  bool OpenChannels(int32_t n);
  // Mixes the next block of every audible slot below n into the current half.
  void MixChannels(int32_t n);
  // Decodes one block of the slot and mixes it into the current half; the bytes.
  int32_t FillChannel(SOggChannel& slot, bool loop);
  void StopAllChannels();
  // Asks the thread to stop, waits, flushes the text and releases everything.
  void StopThread();
  void Cleanup();
  void FlushLog() { log.Flush(groupIndex); }
  // Seconds played of the group, from the block counter and the source's offset.
  float GetTrackPosition(int32_t fallbackRate);

  // Requests from the main thread (under the lock).
  void RequestPlay();
  void RequestStop();
  void RequestPause();
  void RequestResume();
  bool IsFailed();

  OggLog log;
  bool failed = false;
  bool stopRequest = false;
  bool started = false;
  SOggChannel* channels = nullptr;
  int32_t channelCount = 0;
  int32_t nextSlot = 0;  // sounds added
  int32_t groupIndex = -1;
  std::atomic<int64_t> position{0};        // first frame of the next block to mix
  std::atomic<int64_t> queuedPosition{0};  // the counter after the last queued block
  std::atomic<int32_t> restarts{0};
  uint8_t* commandCopy = nullptr;
  Mutex mutex{"OggMutex"};
  CThread thread;
  std::atomic<bool> running{false};
  uint8_t stopCommand = 0, playCommand = 0, pauseCommand = 0, resumeCommand = 0;
  uint8_t syncMode = 1;
  uint8_t loop = 0;
  std::atomic<bool> playing{false};
  uint8_t* mixArea = nullptr;
  uint8_t* halves[2] = {nullptr, nullptr};
  kval::ALuint buffers[2] = {0, 0};
  kval::ALuint source = 0;
  int32_t nextHalf = 0;
  int32_t openCount = 0;  // slots in play (n)

 private:
  int32_t FramesPerHalf() const;
  void MixInto(int16_t* group, const int16_t* samples, int32_t count, float from, float to);
  void QueueNextBlock(kval::ALuint buffer, int32_t n);
  kval::ALenum Format() const;
};
