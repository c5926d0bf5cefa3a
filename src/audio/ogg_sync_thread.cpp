// A sync group of the Ogg engine: sounds decoded in lock-step and mixed.
#include "audio/ogg_sync_thread.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/al/al_lock.h"
#include "audio/audio_records.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_thread.h"
#include "core/console.h"
#include "core/timing.h"

using namespace kval;

// Decodes a group of sounds slot by slot, adds their samples into one 16-bit block and streams two
// such blocks through a single source. Other threads post sounds and requests under the mutex;
// Cycle takes them in one locked step and acts on them afterwards. A play opens the streams and
// queues both blocks, and later cycles refill the blocks the source has finished. The shared frame
// counter tells each slot where to decode, which keeps the slots in step. The thread must have
// ended before Cleanup frees what it uses.
constexpr size_t kMixAreaBytes = 2 * COggSyncThread::kHalfBytes + 127;  // 32895

COggSyncThread::COggSyncThread(bool looping) : loop(looping ? 1 : 0) {
  log.mutex = &mutex;
}

COggSyncThread::~COggSyncThread() {
  if (started)
    StopThread();
  else
    Cleanup();
}

bool COggSyncThread::Start(int32_t index, int32_t /*stride*/, int32_t /*count*/) {
  if (started) return true;
  groupIndex = index;
  channelCount = kSlots;
  bool ok = OggChannels_Create(kSlots, &channels, &commandCopy);
  mixArea = static_cast<uint8_t*>(calloc(1, kMixAreaBytes));
  ok = ok && mixArea;
  for (int32_t i = 0; i < kSlots && ok; ++i) ok = channels[i].Init(0, -1, &log, &mutex);
  if (!ok) {
    Cleanup();
    return false;
  }
  // Rounds up to a multiple of 128, which the 127 spare bytes of the area allow for: address 1040
  // becomes 1152.
  const uintptr_t aligned = ((uintptr_t)mixArea + 127) & ~(uintptr_t)127;
  halves[0] = reinterpret_cast<uint8_t*>(aligned);
  halves[1] = halves[0] + kHalfBytes;
  alGenSources(1, &source);
  // Silent until the first play has queued its blocks and raises the gain to 1.
  alSourcef(source, AL_GAIN, 0.0f);
  alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
  alSourcei(source, AL_FLAT_SOURCE, 1);
  alGenBuffers(2, buffers);
  stopRequest = false;
  // Set before the thread exists, because the thread clears it on ending; setting it afterwards
  // could overwrite that.
  running = true;
  if (!Ogg_StartThread(&thread, ThreadProc, this, "Ogg Sync Thread", 0, &log)) {
    running = false;
    FlushLog();
    Cleanup();
    return false;
  }
  started = true;
  return true;
}

// Works on a half-built group and may run twice, since every handle is reset once released. The
// source is emptied and deleted before the buffers because AL refuses to delete a buffer that is
// still queued.
void COggSyncThread::Cleanup() {
  OggChannels_Release(&channels, &commandCopy, &channelCount);
  free(mixArea);
  mixArea = halves[0] = halves[1] = nullptr;
  if (source != 0) {
    alSourceStop(source);
    Ogg_UnqueueAll(source);
    alDeleteSources(1, &source);
    source = 0;
  }
  if (buffers[0] != 0 || buffers[1] != 0) alDeleteBuffers(2, buffers);
  buffers[0] = buffers[1] = 0;
}

// Slots are handed out in order from 0. The sound becomes current when the next cycle takes the
// commands, and its stream is opened by a play handled in that cycle or later.
int32_t COggSyncThread::AddSound(AudioSound* sound, bool looping, float startSeconds, uint32_t mask,
                                 int32_t channel) {
  MutexLock lock(mutex);
  if (nextSlot >= channelCount) {
    DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
    return -1;
  }
  const int32_t slot = nextSlot++;
  channels[slot].PostPlay(sound, looping, startSeconds, mask);
  channels[slot].globalIndex = channel;
  return slot;
}

void COggSyncThread::RequestPlay() {
  MutexLock lock(mutex);
  playCommand = 1;
  // Records the last request, not what the source is doing; a failed opening is told by IsFailed.
  playing = true;
}

void COggSyncThread::RequestStop() {
  MutexLock lock(mutex);
  stopCommand = 1;
  playing = false;
}

void COggSyncThread::RequestPause() {
  MutexLock lock(mutex);
  pauseCommand = 1;
}

void COggSyncThread::RequestResume() {
  MutexLock lock(mutex);
  resumeCommand = 1;
}

bool COggSyncThread::IsFailed() {
  MutexLock lock(mutex);
  return failed;
}

// Mono gives 16384 / 2 = 8192 frames and stereo 16384 / 4 = 4096. Slot 0 decides for the whole
// group, and any channel count but 1 is taken as stereo.
int32_t COggSyncThread::FramesPerHalf() const {
  const int32_t c = channels && channels[0].channels == 1 ? 1 : 2;
  return kHalfBytes / (c * 2);
}

ALenum COggSyncThread::Format() const {
  return channels && channels[0].channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

void COggSyncThread::MixInto(int16_t* group, const int16_t* samples, int32_t count, float from,
                             float to) {
  for (int32_t i = 0; i < count; ++i) {
    // The gain slides across the block to avoid a step: from 0 to 1 over 8192 samples, sample 4096
    // gets 0.5. The last sample stops just short of the target, where the next block begins.
    const float g = ((float)i / (float)count) * (to - from) + from;
    float v = std::trunc(g * (float)samples[i] + (float)group[i]);
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32767.0f) v = -32767.0f;
    group[i] = (int16_t)v;
  }
}

int32_t COggSyncThread::FillChannel(SOggChannel& slot, bool looping) {
  const int32_t bytes = slot.Decode(looping);
  const int16_t* samples = reinterpret_cast<const int16_t*>(slot.halves[slot.nextHalf]);
  slot.nextHalf ^= 1;
  // Read once, so that the value this ramp ends on is exactly the one the next ramp starts from.
  const float gain = slot.sound ? slot.sound->gain : 0.0f;
  if (bytes > 0)
    MixInto(reinterpret_cast<int16_t*>(halves[nextHalf]), samples, bytes / 2, slot.previousGain,
            gain);
  slot.previousGain = gain;
  return bytes;
}

// Expects the counter and the half index at 0, so the first blocks land in the first half. After a
// failure the slots already opened stay open until the next cycle sees the failed flag and closes
// them.
bool COggSyncThread::OpenChannels(int32_t n) {
  for (int32_t i = 0; i < n && i < channelCount; ++i) {
    SOggChannel& ch = channels[i];
    if (!ch.sound) continue;
    ch.previousGain = ch.sound->gain;
    // A slot without a known length cannot be kept in step with the others.
    if (!ch.Open() || ch.totalFrames <= 0) {
      ch.Close();
      log.Append("failed to open stream file!");
      return false;
    }
    ch.state = kOggPlayingLooped;
    ch.buffersPlayed = 0;
    {
      MutexLock lock(mutex);
      ch.active = 1;
    }
    // A quiet slot skips the decoding but stays open and active, so MixChannels can bring it in
    // when its gain rises.
    if (ch.sound->gain >= 0.01f && FillChannel(ch, true) == 0) {
      ch.Close();
      ch.state = kOggIdle;
      MutexLock lock(mutex);
      ch.active = 0;
    }
  }
  return true;
}

void COggSyncThread::MixChannels(int32_t n) {
  const int64_t at = position;
  for (int32_t i = 0; i < n && i < channelCount; ++i) {
    SOggChannel& ch = channels[i];
    if (!ch.open || !ch.active || !ch.sound) continue;
    if (ch.previousGain < 0.01f && ch.sound->gain < 0.01f) continue;  // silent: not decoded
    bool ended = !loop && at >= ch.totalFrames;  // a group that does not loop ends its slots
    if (!ended) {
      // Each looping slot wraps at its own length: at frame 12288 a sound of 10000 frames
      // continues from 2288.
      const int64_t target = loop ? at % ch.totalFrames : at;
      ++ch.buffersPlayed;
      // A slot that was skipped while silent has fallen behind the counter; the seek puts it back
      // in step. Slots already in place avoid the cost.
      if (ov_pcm_tell(&ch.file) != target) ov_pcm_seek(&ch.file, target);
      ended = FillChannel(ch, loop) == 0;
    }
    if (ended) {
      ch.state = kOggDraining;
      ch.Close();
      MutexLock lock(mutex);
      ch.active = 0;
    }
  }
}

// Mixes the next block into the current half, hands it to the buffer and queues it.
void COggSyncThread::QueueNextBlock(ALuint buffer, int32_t n) {
  // MixInto adds to what the half holds, so old samples must go first. With no audible slot the
  // block goes out as silence and the source keeps running.
  memset(halves[nextHalf], 0, kHalfBytes);
  MixChannels(n);
  alBufferData(buffer, Format(), halves[nextHalf], kHalfBytes, channels[0].rate);
  nextHalf ^= 1;
  position += FramesPerHalf();
  alSourceQueueBuffers(source, 1, &buffer);
  queuedPosition = position.load();
}

bool COggSyncThread::Cycle(bool* sleep) {
  *sleep = true;
  bool fail, stop;
  uint8_t play, halt, pause, resume;
  {
    MutexLock lock(mutex);
    fail = failed;
    stop = stopRequest;
    play = playCommand;
    halt = stopCommand;
    pause = pauseCommand;
    resume = resumeCommand;
    playCommand = stopCommand = pauseCommand = resumeCommand = 0;
    // Taken under the same lock as the play request, so a play sees every sound added before it.
    // This call is what makes the pending sounds current; the copied command bytes are not used
    // further here.
    OggChannels_TakeCommands(channels, commandCopy, channelCount);
  }
  if (fail || stop) {
    StopAllChannels();
    return false;
  }
  ALint state = Ogg_SourceState(source);
  if (play) {
    if (state == AL_PLAYING) {
      log.Append("OggSyncThread already playing, ignoring new play request\n");
      *sleep = false;
      return true;
    }
    alSourceStop(source);
    Ogg_UnqueueAll(source);
    // The halves lie next to each other, so one call clears both.
    memset(halves[0], 0, 2 * kHalfBytes);
    position = 0;
    int32_t n = 0;
    // Finds one past the highest slot with a sound; empty slots below it are skipped later.
    for (int32_t i = channelCount - 1; i >= 0; --i) {
      if (channels[i].sound) {
        n = i + 1;
        break;
      }
    }
    nextHalf = 0;
    if (n == 0 || !OpenChannels(n)) {
      MutexLock lock(mutex);
      // The thread does not end here: the next cycle reads the flag, stops all channels and
      // returns false.
      failed = true;
      return true;
    }
    openCount = n;
    alBufferData(buffers[0], Format(), halves[0], kHalfBytes, channels[0].rate);
    position += FramesPerHalf();
    nextHalf = 1;
    // The counter now stands one block in, so this mixes the second block into the second half.
    // Both blocks are ready before the source starts.
    MixChannels(n);
    alBufferData(buffers[1], Format(), halves[1], kHalfBytes, channels[0].rate);
    position += FramesPerHalf();
    alSourceQueueBuffers(source, 2, buffers);
    queuedPosition = position.load();
    alSourcePlay(source);
    alSourcef(source, AL_GAIN, 1.0f);
    nextHalf = 0;
    state = AL_PLAYING;  // the blocks just queued are not to be refilled yet
  }
  if (halt) {
    alSourceStop(source);
    Ogg_UnqueueAll(source);
    // With no slots in play, the stopped source is not mistaken for an underrun and restarted
    // below.
    openCount = 0;
    state = AL_STOPPED;
  }
  // The source ran dry before a refill arrived. All its queued buffers are then refilled and it
  // has to be started again.
  const bool underrun = state == AL_STOPPED && openCount >= 1;
  if (state == AL_PLAYING || underrun) {
    Ogg_RecycleBuffers(source, underrun, [this](ALuint b) { QueueNextBlock(b, openCount); });
    if (underrun) {
      alSourcePlay(source);
      ++restarts;
    }
  }
  if (pause && state == AL_PLAYING) alSourcePause(source);
  if (resume && state == AL_PAUSED) alSourcePlay(source);
  return true;
}

int32_t COggSyncThread::ThreadProc(CThread* thread) {
  auto* self = static_cast<COggSyncThread*>(thread->argument);
  for (;;) {
    const int64_t t0 = Timing_Time();
    bool sleep = true;
    if (!self->Cycle(&sleep)) break;
    if (sleep) Ogg_PaceCycle(t0);
  }
  self->running = false;
  return 0;
}

void COggSyncThread::StopAllChannels() {
  if (source != 0) {
    alSourceStop(source);
    Ogg_UnqueueAll(source);
  }
  for (int32_t i = 0; i < channelCount; ++i) {
    channels[i].Close();
    channels[i].state = kOggIdle;
    channels[i].buffersPlayed = 0;
  }
  openCount = 0;
}

void COggSyncThread::StopThread() {
  if (started) {
    {
      MutexLock lock(mutex);
      stopRequest = true;
    }
    thread.Wait();  // at once when the thread was never started
    // Still set only if no thread ran ThreadProc to its end, so the streams are closed here before
    // Cleanup releases the slots.
    if (running) {
      StopAllChannels();
      running = false;
    }
    started = false;
  }
  FlushLog();
  Cleanup();
}

float COggSyncThread::GetTrackPosition(int32_t rate) {
  if (rate < 1) rate = 44100;
  // The queue's unplayed blocks are behind the counter: count back from it to the start
  // of the block being played, all read at one moment of the mixer.
  ContextLock lock;
  ALint queued = 0, processed = 0, offset = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  // With stereo blocks of 4096 frames, a counter of 12288 and two unplayed blocks, the current
  // block starts at 4096; an offset of 1000 gives frame 5096, about 0.116 s at 44100 Hz.
  const int64_t start = queuedPosition - (int64_t)FramesPerHalf() * (queued - processed);
  return (float)((double)(start > 0 ? start : 0) + offset) / (float)rate;
}
