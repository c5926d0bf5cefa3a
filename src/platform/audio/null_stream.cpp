// The audio stream without an output device: rendered and thrown away on a clock.
#include <cstring>

#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "core/timing.h"
#include "platform/audio/audio_stream.h"

namespace kvaudio {

namespace {
// Renders audio blocks on a worker thread and throws them away, so a caller is paced as if a
// device were playing. Open stores the format and callback, Start takes the start time and
// launches the thread, and Thread compares the clock with that time to see how many frames are
// due. Stop, also reached through Close and the destructor, ends the loop and joins the thread.
void SleepOneMillisecond() {
  Thread_Sleep(1);
}
}  // namespace

int64_t (*g_NullStreamClock)() = Timing_Time;
void (*g_NullStreamSleep)() = SleepOneMillisecond;

NullOutputStream::~NullOutputStream() {
  Close();
}

bool NullOutputStream::Open(const StreamFormat& desired, RenderFn render, void* user) {
  format_ = desired;
  render_ = render;
  user_ = user;
  return format_.frequency > 0 && format_.channels > 0 && blockFrames_ > 0;
}

bool NullOutputStream::Start() {
  if (thread_) return true;
  // The pacing starts now, on the caller's clock reading, so that a block is due
  // exactly every block length from the start.
  start_ = g_NullStreamClock();
  thread_ = new CThread();
  if (!thread_->Start(&NullOutputStream::Thread, this, "ALCdevice_null thread", 1)) {
    delete thread_;
    // Cleared so that a later Start can try again and Stop does not touch the deleted thread.
    thread_ = nullptr;
    return false;
  }
  return true;
}

int32_t NullOutputStream::Thread(CThread* thread) {
  auto* s = static_cast<NullOutputStream*>(thread->argument);
  const int64_t frequency = s->format_.frequency;
  const int64_t block = s->blockFrames_;
  uint8_t* data = static_cast<uint8_t*>(
      MemoryManager_Alloc((uint32_t)(block * s->format_.channels * BytesPerSample(s->format_.type)),
                          "Files\\Sound\\VXOpenAL\\ALCdevice_null", __LINE__, true));
  if (!data) return 1;
  int64_t start = s->start_;
  while (!thread->stopRequest.load()) {
    int64_t available = (g_NullStreamClock() - start) * frequency / 1000000;
    if (available < block) {
      g_NullStreamSleep();
      continue;
    }
    // Catches up after a late wake-up: at 48000 Hz with 1024-frame blocks, 50000 microseconds make
    // 2400 frames due, so two blocks are rendered and 352 frames wait.
    while (available >= block && !thread->stopRequest.load()) {
      if (s->render_) s->render_(s->user_, data, (int)block);
      available -= block;
      start += block * 1000000 / frequency;
    }
  }
  MemoryManager_Free(data);
  return 0;
}

void NullOutputStream::Stop() {
  if (!thread_) return;
  {
    MutexLock lock(*thread_->termMutex);
    thread_->stopRequest = true;
  }
  // The thread uses both this stream and its CThread, so it must have ended before the delete.
  thread_->Wait();
  delete thread_;
  thread_ = nullptr;
}

void NullOutputStream::Close() {
  Stop();
}

}  // namespace kvaudio
