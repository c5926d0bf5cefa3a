// The streamed-Ogg engine: its channels, decoding threads and debug overlay.
#include "audio/ogg_audio.h"
#include "audio/audio_manager.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "audio/audio_records.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_sync_thread.h"
#include "audio/ogg_thread.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"

using namespace kval;

// Spreads the channels over decoding threads and turns calls on a channel number into commands for
// one slot of one thread. Init comes first and makes thread objects, which ThreadFor starts on
// demand. Play, seek and stop requests wait in the slot until its thread takes them, while pause
// and resume act directly on an AL source that has begun playing. Sync groups sit beside the
// threads in an array whose index is their handle. Tick reports ended channels through
// voiceFinished and removes failed groups, and Quit tears down both sets. DecompressOgg works
// without the threads, decoding a whole sound in the caller.
OggOverlayHooks g_OggOverlayHooks;
COggAudio g_OggAudio;

COggAudio::COggAudio() = default;

COggAudio::~COggAudio() {
  Quit();
}

// Starts from a clean state through Quit, so it may be called again with other counts.
void COggAudio::Init(int32_t threadsWanted, int32_t channels, const ALuint* sourceNames) {
  Quit();
  threadCount = threadsWanted > 0 ? threadsWanted : 1;
  // Rounding down gives each thread the same number of slots: 30 channels on 4 threads become 28,
  // 7 per thread.
  channelCount = channels > 0 ? channels - channels % threadCount : 0;
  sources = sourceNames;
  sourceCount = channels > 0 ? channels : 0;
  // The trailing parentheses null the array, so an entry whose thread could not be allocated below
  // is a null that the other methods test for.
  threads = new (std::nothrow) COggThread*[threadCount]();
  if (!threads) {
    threadCount = 0;
    return;
  }
  for (int32_t i = 0; i < threadCount; ++i) threads[i] = new (std::nothrow) COggThread();
  groups = new (std::nothrow) SlotArray<COggSyncThread>(8, 8);
}

// Each thread is stopped before its object is deleted, because it works on that object's channels.
// Null entries are skipped and the count ends at zero, so a second call does nothing.
void COggAudio::ReleaseThreads() {
  for (int32_t i = 0; i < threadCount; ++i) {
    if (threads && threads[i]) {
      threads[i]->StopThread();
      delete threads[i];
    }
  }
  delete[] threads;
  threads = nullptr;
  threadCount = 0;
}

void COggAudio::Quit() {
  ReleaseThreads();
  if (groups) {
    for (int32_t i = 0; i < groups->used; ++i) {
      delete groups->items[i];
      groups->items[i] = nullptr;
    }
    delete groups;
    groups = nullptr;
  }
  // With a count of zero, the range checks reject every channel number until the next Init.
  channelCount = 0;
  debugGroup = -1;
}

// Channel numbers are dealt out in turn: with 4 threads, channel 6 belongs to thread 2 (6 % 4) and
// is its slot 1 (6 / 4). Callers have to use the same division to find the slot. The thread count
// is tested before the modulo, since it is zero when Init could not allocate the array.
COggThread* COggAudio::ThreadFor(int32_t channel) {
  if (channel < 0 || channel >= channelCount || threadCount < 1) return nullptr;
  COggThread* t = threads[channel % threadCount];
  if (!t) return nullptr;
  // A thread that fails to start yields null, and the next call for one of its channels tries
  // again.
  if (!t->started && !t->Start(channel % threadCount, threadCount, channelCount / threadCount,
                               sources, sourceCount))
    return nullptr;
  return t;
}

// Deleted groups leave a null in their place, so callers must expect null even for an index that
// was once valid.
COggSyncThread* COggAudio::Group(int32_t index) {
  if (!groups || index < 0 || index >= groups->used) return nullptr;
  return groups->items[index];
}

int32_t COggAudio::PlaySound(int32_t channel, AudioSound* sound, bool loop, float startSeconds,
                             uint32_t listenerMask, int32_t syncGroup) {
  if (!sound) return -1;
  // The path is not looked up here: a streamed sound must have been through GetSoundInfo or
  // Ogg_ResolvePath before it can play.
  if (sound->streamed && !sound->resolvedPath) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName ? sound->fileName : "");
    return -1;
  }
  if (syncGroup == -1) {
    COggThread* t = ThreadFor(channel);
    if (!t) return -1;
    const int32_t slot = channel / threadCount;
    t->Play(slot, sound, loop, startSeconds, listenerMask);
    return slot;
  }
  COggSyncThread* g = Group(syncGroup);
  if (!g) return -1;
  return g->AddSound(sound, loop, startSeconds, listenerMask, channel) >= 0 ? channel : -1;
}

// A playing source is paused at once, without its thread. In any other state but paused, the play
// may still be waiting in the slot, so the pause flag is added to it; with no play waiting,
// nothing changes.
void COggAudio::Pause(int32_t channel) {
  if (channel < 0 || channel >= channelCount || !sources) return;
  const ALint state = Ogg_SourceState(sources[channel]);
  if (state == AL_PLAYING) {
    alSourcePause(sources[channel]);
  } else if (state != AL_PAUSED) {
    if (COggThread* t = ThreadFor(channel))
      t->WithChannel(channel / threadCount, [](SOggChannel& ch) {
        if (ch.command & kOggPlay) ch.command |= kOggPaused;
      });
  }
}

void COggAudio::Resume(int32_t channel) {
  if (channel < 0 || channel >= channelCount || !sources) return;
  const ALint state = Ogg_SourceState(sources[channel]);
  // Mirrors Pause: a paused source continues from where it stood, while a play still waiting
  // merely loses its pause flag.
  if (state == AL_PAUSED) {
    alSourcePlay(sources[channel]);
  } else if (state != AL_PLAYING) {
    if (COggThread* t = ThreadFor(channel))
      t->WithChannel(channel / threadCount, [](SOggChannel& ch) {
        if (ch.command & kOggPlay) ch.command &= (uint8_t)~kOggPaused;
      });
  }
}

void COggAudio::Seek(int32_t channel, float seconds) {
  if (COggThread* t = ThreadFor(channel))
    t->WithChannel(channel / threadCount, [seconds](SOggChannel& ch) {
      // The flag is added to whatever is already waiting, so a seek right after a play changes
      // where that play begins. A later seek replaces the position of an earlier one.
      ch.command |= kOggSeek;
      ch.pendingSeek = seconds;
    });
}

void COggAudio::Stop(int32_t channel) {
  // Assigning instead of adding the flag drops a play or seek that the thread has not yet taken.
  if (COggThread* t = ThreadFor(channel))
    t->WithChannel(channel / threadCount, [](SOggChannel& ch) { ch.command = kOggStop; });
}

SOggChannel* COggAudio::FindChannel(int32_t index, int32_t group) {
  if (group == -1) {
    if (index < 0 || index >= channelCount) return nullptr;
    COggThread* t = threads[index % threadCount];
    // Unlike ThreadFor, a lookup does not start the thread, so the channels of an idle thread give
    // null.
    if (!t || !t->started) return nullptr;
    const int32_t slot = index / threadCount;
    return slot < t->channelCount ? &t->channels[slot] : nullptr;
  }
  COggSyncThread* g = Group(group);
  if (!g) return nullptr;
  for (int32_t i = 0; i < g->nextSlot && i < g->channelCount; ++i)
    if (g->channels[i].globalIndex == index) return &g->channels[i];
  return nullptr;
}

// The results go into the sound's own fields, which keep their old values when the file is missing
// or does not open.
void COggAudio::GetSoundInfo(AudioSound* sound) {
  if (!sound) return;
  if (sound->streamed && !sound->resolvedPath) Ogg_ResolvePath(sound);
  Ogg_ReadStreamInfo(sound);
}

// ---- Sync groups ---------------------------------------------------------------------

int32_t COggAudio::CreateSyncGroup(bool loop) {
  if (!groups || threadCount < 1) return -1;
  auto* g = new (std::nothrow) COggSyncThread(loop);
  if (!g) return -1;
  const int32_t index = SlotArray_Add(groups, g);
  if (!g->Start(index, threadCount, channelCount / threadCount)) {
    // Clearing the entry keeps Group from handing out the deleted object.
    groups->items[index] = nullptr;
    delete g;
    return -1;
  }
  return index;
}

void COggAudio::DestroySyncGroup(int32_t index) {
  COggSyncThread* g = Group(index);
  if (!g) return;
  // The thread has to end before the delete, as it runs on the group's members.
  g->StopThread();
  delete g;
  groups->items[index] = nullptr;
}

void COggAudio::PlaySyncGroup(int32_t index) {
  COggSyncThread* g = Group(index);
  // A group without sounds is not started.
  if (g && g->nextSlot > 0) g->RequestPlay();
}

void COggAudio::StopSyncGroup(int32_t index) {
  if (COggSyncThread* g = Group(index)) g->RequestStop();
}

void COggAudio::PauseSyncGroup(int32_t index) {
  if (COggSyncThread* g = Group(index)) g->RequestPause();
}

void COggAudio::ResumeSyncGroup(int32_t index) {
  if (COggSyncThread* g = Group(index)) g->RequestResume();
}

bool COggAudio::IsSyncGroupPlaying(int32_t index) {
  COggSyncThread* g = Group(index);
  return g && g->playing;
}

float COggAudio::GetSyncGroupTrackPosition(int32_t index) {
  COggSyncThread* g = Group(index);
  if (!g) return -1.0f;
  // This rate serves an empty group or one whose first slot has no sound; otherwise the first
  // sound's rate turns the position into seconds.
  int32_t rate = 44100;
  if (g->nextSlot > 0) {
    AudioSound* first;
    {
      // The lock covers just the pointer read. GetSoundInfo may open a file, and holding the mutex
      // for that would keep the group's thread waiting.
      MutexLock lock(g->mutex);
      first = g->channels[0].pendingSound;
    }
    if (first) {
      if (first->sampleRate < 1) GetSoundInfo(first);
      rate = first->sampleRate;
    }
  }
  return g->GetTrackPosition(rate);
}

// ---- Tick and shutdown ---------------------------------------------------------------

bool COggAudio::IsSoundPlaying(const AudioSound* sound) {
  for (int32_t i = 0; i < threadCount; ++i) {
    COggThread* t = threads[i];
    if (t && t->started && t->IsPlayingSound(sound)) return true;
  }
  return false;
}

void COggAudio::Tick(AudioVoice* const* voices, int32_t voiceCount) {
  for (int32_t i = 0; i < threadCount; ++i) {
    COggThread* t = threads[i];
    if (!t || !t->started) continue;
    t->FlushLog();
    for (int32_t c = 0; c < t->channelCount; ++c) {
      SOggChannel& ch = t->channels[c];
      // Voices are looked up by the slot's global channel number, not by its place in the thread,
      // and channels beyond the caller's array are skipped.
      if (!voices || ch.globalIndex < 0 || ch.globalIndex >= voiceCount) continue;
      AudioVoice* v = voices[ch.globalIndex];
      if (!v || !v->active || !v->ogg) continue;
      // IsActive has released the slot's mutex before the callback runs. The slot is marked active
      // as soon as a play is posted, so a voice whose play is still waiting is not taken for
      // finished.
      if (!ch.IsActive() && voiceFinished) voiceFinished(v);
    }
  }
  // Runs after the ended voices have been reported, so it sees the results of this tick's
  // callbacks.
  if (cleanupStreams) cleanupStreams(this);
  if (!groups) return;
  for (int32_t i = 0; i < groups->used; ++i) {
    COggSyncThread* g = groups->items[i];
    if (!g) continue;
    g->FlushLog();
    if (g->IsFailed()) {
      g->StopThread();
      delete g;
      // The entry is nulled and not removed, so the other groups keep their indices.
      groups->items[i] = nullptr;
    }
  }
}

// ---- Decoding at load ----------------------------------------------------------------

ALuint COggAudio::DecompressOgg(AudioSound* sound) {
  if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
  const char* name = sound->fileName ? sound->fileName : "";
  DebugConsole->Output("Decoding ogg %s ...\n", name);
  SOggChannel stream;
  stream.sound = sound;
  // The stack channel is the data source here: the callbacks read the sound's compressed bytes
  // through it and keep their position in it.
  const int e = ov_open_callbacks(&stream, &stream.file, nullptr, 0, OggMem_Callbacks());
  if (e != 0) {
    DebugConsole->Output("Error %d opening ogg stream for %s\n", e, name);
    return 0;
  }
  // From here on the channel's destructor clears the decoder on every return path.
  stream.open = true;
  const vorbis_info* info = ov_info(&stream.file, -1);
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  if (channels < 1 || channels > 2 || rate < 1) {
    // The number printed is a fixed code for a refused format, not an error returned by the
    // decoder.
    DebugConsole->Output("Error %d opening ogg stream for %s\n", OV_EIMPL, name);
    return 0;
  }
  const ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const int64_t total = ov_pcm_total(&stream.file, -1);
  // Samples are 16 bits, so a frame takes 2 bytes in mono and 4 in stereo: one second of stereo at
  // 44100 Hz needs 176400 bytes.
  const int64_t bytes = total * (channels == 1 ? 2 : 4);
  // A stream without a usable length (or one too long for a buffer) is refused before
  // anything is allocated.
  if (total <= 0 || bytes > INT32_MAX) {
    DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                         (int)(bytes > INT32_MAX ? INT32_MAX : bytes), name);
    return 0;
  }
  auto* data = static_cast<char*>(
      MemoryManager_Alloc((uint32_t)bytes, "Files\\Sound\\Audio_Ogg", __LINE__, true));
  if (!data) {
    DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", (int)bytes,
                         name);
    return 0;
  }
  int64_t got = 0;
  // One ov_read call delivers far less than a whole sound, so it is repeated until the expected
  // size is reached. The end of the data or an error stops the loop early.
  while (got < bytes) {
    int section = 0;
    const int64_t want = bytes - got < 65536 ? bytes - got : 65536;
    const long r = ov_read(&stream.file, data + got, (int)want, &section);
    if (r < 0) DebugConsole->Output("ov_read error: %d\n", (int)r);
    if (r <= 0) break;
    got += r;
  }
  // A short result is reported but still used: the buffer is made from the bytes that did arrive.
  if (got != bytes)
    DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", (int)got,
                         (int)bytes);
  if (got <= 0) {
    MemoryManager_Free(data);
    return 0;
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, data, (ALsizei)got, (ALsizei)rate);
  if (Audio_CheckALError("DecompressOgg: alBufferData") != AL_NO_ERROR || buffer == 0) {
    // The name may exist although the upload failed, so it is given back before returning 0.
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    MemoryManager_Free(data);
    return 0;
  }
  return buffer;
}

// ---- Debug overlay -----------------------------------------------------------------

namespace {

void Text(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Lines longer than 511 characters are cut. The drawing hook is called without a test, so
// DrawSyncDebug checks it first.
void Text(float x, float y, uint32_t colour, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_OggOverlayHooks.drawTextOutlined(x, y, 0xFF000000u, colour, line);
}

}  // namespace

void COggAudio::DrawSyncDebug() {
  if (debugGroup < 0 || !g_OggOverlayHooks.drawRect || !g_OggOverlayHooks.drawTextOutlined) return;
  const float L = Ask(g_OggOverlayHooks.lineHeight, 14.0f);
  int32_t inUse = 0;
  for (int32_t i = 0; groups && i < groups->used; ++i) inUse += groups->items[i] != nullptr;
  COggSyncThread* g = Group(debugGroup);
  const float x = 10.0f;
  float y = 100.0f;
  if (!g) {
    Text(x, y, 0xFFFFFFFFu, "Audio Sync Count %d", inUse);
    return;
  }
  Text(x, y, 0xFFFFFFFFu, "Audio Sync Count %d Debug %d, %d channels, %d fails", inUse, debugGroup,
       g->nextSlot, g->restarts.load());
  y += 2 * L;
  ALint queued = 0, offset = 0, state = AL_INITIAL;
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  const int32_t channels = g->channels && g->channels[0].channels == 1 ? 1 : 2;
  float bx = x;
  for (ALint i = 0; i < queued; ++i, bx += 105.0f) {
    g_OggOverlayHooks.drawRect(bx, y, 100.0f, L, 0xFFFFFFFFu);
    // The marker shows the play position as a share of 16384 bytes, scaled to the box width of
    // 100. At sample offset 2048 in stereo, 2048 * 2 * 100 * 2 / 16384 puts it at 50, the middle
    // of the first box.
    if (i == 0)
      g_OggOverlayHooks.drawRect(bx + (float)offset * 2.0f * 100.0f * channels / 16384.0f, y, 1.0f,
                                 L, 0xFF0000FFu);
  }
  Text(bx, y, 0xFFFFFFFFu, "%d buffers queued", queued);
  y += 2 * L;
  uint32_t colour;
  for (int32_t i = 0; i < g->nextSlot && i < g->channelCount; ++i, y += L) {
    const SOggChannel& ch = g->channels[i];
    AudioSound* s = ch.pendingSound;
    if (state == AL_INITIAL)
      colour = 0xFF00FFFFu;
    else if (state == AL_PAUSED)
      colour = 0xFFFF0000u;
    else if (state == AL_STOPPED)
      colour = 0xFFFF00FFu;
    else
      colour = s && s->gain > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
    // The stream belongs to the group's thread: its length as recorded at opening.
    const long long total = ch.open && ch.totalFrames != INT64_MAX ? ch.totalFrames : 0;
    const long long frames = state == AL_INITIAL ? 0 : total;
    // The group's position keeps growing across loops, so the remainder gives the place within
    // this channel: 250000 in a stream of 100000 frames shows 50000. The test avoids a division by
    // zero.
    const long long at = total > 0 ? g->position.load() % total : 0;
    Text(x, y, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
         s && s->fileName ? s->fileName : "NULL", frames, ch.channels, ch.rate, total, at);
  }
}
