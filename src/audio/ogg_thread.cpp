// A decoding thread of the Ogg engine and the channel table it serves.
#include "audio/ogg_thread.h"

#include <cmath>
#include <new>

#include "audio/audio_records.h"
#include "audio/ogg_channel.h"
#include "core/timing.h"

using namespace kval;

// Runs a set of channel slots on one background thread and holds the helpers that sync groups use
// too. Callers post commands into the slots under the mutex; each Cycle copies and clears them in
// one locked step, then stops, starts, seeks and services the slots. ThreadProc repeats this at a
// steady pace until a stop is requested. StopThread joins the thread before it releases the slots,
// since the thread works on them without the lock.
bool g_OggRunThreads = true;

COggThread::COggThread() {
  log.mutex = &mutex;
}

COggThread::~COggThread() {
  StopThread();
}

// Both pointers are stored even when one allocation fails, so that OggChannels_Release can free
// the other.
bool OggChannels_Create(int32_t count, SOggChannel** channels, uint8_t** commandCopy) {
  *channels = new (std::nothrow) SOggChannel[count];
  *commandCopy = new (std::nothrow) uint8_t[count]();
  return *channels && *commandCopy;
}

// Also runs after a failed start, so Release must cope with slots whose Init was never called.
void OggChannels_Release(SOggChannel** channels, uint8_t** commandCopy, int32_t* count) {
  if (*channels)
    for (int32_t i = 0; i < *count; ++i) (*channels)[i].Release();
  delete[] * channels;
  delete[] * commandCopy;
  *channels = nullptr;
  *commandCopy = nullptr;
  *count = 0;
}

void OggChannels_TakeCommands(SOggChannel* channels, uint8_t* commandCopy, int32_t count) {
  for (int32_t i = 0; i < count; ++i) commandCopy[i] = channels[i].TakeCommand();
}

bool Ogg_StartThread(CThread* thread, CThread::Procedure procedure, void* owner, const char* name,
                     int priority, OggLog* log) {
  if (!g_OggRunThreads || thread->Start(procedure, owner, name, priority)) return true;
  log->Append("Error %d creating ogg thread\n", (int)thread->lastError);
  return false;
}

void Ogg_PaceCycle(int64_t cycleStart) {
  // The clock difference is scaled by 0.001 to milliseconds: 5700 gives 5 and a sleep of 11. The
  // result is signed because a cycle longer than 16 ms makes it negative, and then there is no
  // sleep.
  const int64_t wait = 16 - (int64_t)std::trunc((double)(Timing_Time() - cycleStart) * 0.001);
  if (wait > 0) Thread_Sleep((uint32_t)wait);
}

bool COggThread::Start(int32_t first, int32_t stride, int32_t count, const ALuint* sources,
                       int32_t sourceCount) {
  if (started) return true;
  // Tests the highest index used: first 3, stride 4 and count 8 reach 31, so 32 sources are
  // needed. The 64-bit product cannot overflow.
  if (count < 1 || !sources || (int64_t)(count - 1) * stride + first >= sourceCount) return false;
  channelCount = count;
  bool ok = OggChannels_Create(count, &channels, &commandCopy);
  firstChannel = first;
  for (int32_t i = 0; ok && i < count; ++i) {
    const int32_t global = first + i * stride;
    ok = channels[i].Init(sources[global], global, &log, &mutex);
  }
  stopRequest = false;
  running = true;
  if (!ok || !Ogg_StartThread(&thread, ThreadProc, this, "OggThread", 2, &log)) {
    running = false;
    FlushLog();
    ReleaseChannels();
    return false;
  }
  started = true;
  return true;
}

void COggThread::ReleaseChannels() {
  OggChannels_Release(&channels, &commandCopy, &channelCount);
}

void COggThread::Play(int32_t slot, AudioSound* sound, bool loop, float startSeconds,
                      uint32_t mask) {
  WithChannel(slot, [&](SOggChannel& ch) {
    ch.PostPlay(sound, loop, startSeconds, mask);
    const char* label = sound && sound->fileName ? sound->fileName : "";
    alBufferDebugName(ch.buffers[0], label);
    alBufferDebugName(ch.buffers[1], label);
  });
}

bool COggThread::Cycle() {
  bool stop;
  {
    MutexLock lock(mutex);
    stop = stopRequest;
    OggChannels_TakeCommands(channels, commandCopy, channelCount);
  }
  if (stop) return false;
  for (int32_t i = 0; i < channelCount; ++i) {
    SOggChannel& ch = channels[i];
    const uint8_t cmd = commandCopy[i];
    if (cmd == 0 && ch.state == kOggIdle) continue;
    // A play first stops whatever the slot was doing. A looped play with a start time is 1 + 2 +
    // 16 = 19.
    if ((cmd & kOggPlay) || cmd == kOggStop) {
      ch.Stop();
      // Only a plain stop clears the flag; a play leaves it as it is.
      if (cmd == kOggStop) {
        MutexLock lock(mutex);
        ch.active = 0;
      }
    }
    if (cmd & kOggPlay)
      ch.Start(cmd & kOggLoop, (cmd & kOggSeek) ? ch.seekMs : 0, cmd & kOggPaused);
    else if (cmd & kOggSeek)
      ch.SeekTo(ch.seekMs);
    if (ch.state != kOggIdle) ch.Service(ch.state == kOggPlayingLooped);
  }
  return true;
}

int32_t COggThread::ThreadProc(CThread* thread) {
  auto* self = static_cast<COggThread*>(thread->argument);
  for (;;) {
    const int64_t t0 = Timing_Time();
    if (!self->Cycle()) break;
    Ogg_PaceCycle(t0);
  }
  self->StopAllChannels();
  self->running = false;
  return 0;
}

void COggThread::StopAllChannels() {
  for (int32_t i = 0; i < channelCount; ++i) channels[i].Finish();
}

void COggThread::StopThread() {
  if (!started) return;
  {
    MutexLock lock(mutex);
    stopRequest = true;
  }
  thread.Wait();  // at once when the thread was never started
  // Still set when threads are switched off; ThreadProc otherwise finishes the channels itself
  // before clearing it.
  if (running) {
    StopAllChannels();
    running = false;
  }
  FlushLog();
  ReleaseChannels();
  started = false;
}

// Compares current sounds, so a posted play is matched only after a cycle has taken it.
bool COggThread::IsPlayingSound(const AudioSound* sound) {
  MutexLock lock(mutex);
  for (int32_t i = 0; i < channelCount; ++i)
    if (channels[i].sound == sound && channels[i].active) return true;
  return false;
}
