// The streamed-Ogg engine: four decoding threads, each serving every fourth channel, and
// the sync groups. The audio manager posts commands; the threads carry them out on their
// next cycle. It also decodes compressed sounds whole at load.
#pragma once
#include <cstdint>

#include "audio/al/al.h"
#include "core/carray.h"

struct AudioSound;
struct AudioVoice;
struct SOggChannel;
class COggThread;
class COggSyncThread;

// The debug overlay's drawing, registered by the overlay module (it comes after audio):
// a filled rectangle, text with a one-pixel outline (drawn as text, not as a format),
// and the overlay's line height. Without them DrawSyncDebug draws nothing.
struct OggOverlayHooks {
  void (*drawRect)(float x, float y, float width, float height, uint32_t colour) = nullptr;
  void (*drawTextOutlined)(float x, float y, uint32_t outline, uint32_t colour,
                           const char* text) = nullptr;
  float (*lineHeight)() = nullptr;
};
extern OggOverlayHooks g_OggOverlayHooks;

class COggAudio {
 public:
  COggAudio();
  ~COggAudio();
  COggAudio(const COggAudio&) = delete;
  COggAudio& operator=(const COggAudio&) = delete;

  // Makes the thread objects (not started). The channel count is the source count
  // rounded down to a multiple of the thread count; channel i plays on sources[i] (the
  // audio manager's source pool, which must outlive the engine's use of it).
  void Init(int32_t threads, int32_t channels, const kval::ALuint* sources = nullptr);

  // Posts a play. Without a group (-1) the channel's slot on its thread, or -1 when the
  // channel is outside the engine or the sound cannot be found; with a group the channel,
  // or -1 when the group is unknown or full.
  int32_t PlaySound(int32_t channel, AudioSound* sound, bool loop, float startSeconds,
                    uint32_t listenerMask, int32_t syncGroup);
  void Pause(int32_t channel);
  void Resume(int32_t channel);
  void Seek(int32_t channel, float seconds);
  void Stop(int32_t channel);
  // Without a group, the slot of the channel when its thread runs; with one, the group's
  // first used slot played for that channel. Null otherwise.
  SOggChannel* FindChannel(int32_t index, int32_t group);
  // Resolves a streamed sound's bundle path and reads its length, rate and channels.
  void GetSoundInfo(AudioSound* sound);

  int32_t CreateSyncGroup(bool loop);
  void DestroySyncGroup(int32_t index);
  void PlaySyncGroup(int32_t index);
  void StopSyncGroup(int32_t index);
  void PauseSyncGroup(int32_t index);
  void ResumeSyncGroup(int32_t index);
  bool IsSyncGroupPlaying(int32_t index);
  float GetSyncGroupTrackPosition(int32_t index);

  // Once per audio tick: writes out the threads' and groups' texts, finishes the voices
  // (indexed by channel) whose streams ended, lets the manager free destroyed streams
  // and deletes failed groups.
  void Tick(AudioVoice* const* voices, int32_t voiceCount);
  void Quit();
  // Decodes the sound's compressed bytes into a new AL buffer: its name, or 0.
  kval::ALuint DecompressOgg(AudioSound* sound);
  void SetDebugSyncGroup(int32_t index) { debugGroup = index; }
  void DrawSyncDebug();

  // True while a channel of a running thread plays the sound (streams still in use).
  bool IsSoundPlaying(const AudioSound* sound);
  COggThread* Thread(int32_t i) { return i >= 0 && i < threadCount ? threads[i] : nullptr; }
  COggSyncThread* Group(int32_t index);
  int32_t ChannelCount() const { return channelCount; }
  int32_t ThreadCount() const { return threadCount; }

  // Set by the audio manager: its voice-finished routine, and its clean-up of destroyed
  // streams, which asks IsSoundPlaying before freeing a stream's record.
  void (*voiceFinished)(AudioVoice* voice) = nullptr;
  void (*cleanupStreams)(COggAudio* engine) = nullptr;

  COggThread** threads = nullptr;
  int32_t threadCount = 0;
  SlotArray<COggSyncThread>* groups = nullptr;  // made by Init
  int32_t channelCount = 0;
  int32_t debugGroup = -1;
  const kval::ALuint* sources = nullptr;
  int32_t sourceCount = 0;

 private:
  // The thread of a channel inside the engine, started on first use; null otherwise.
  COggThread* ThreadFor(int32_t channel);
  void ReleaseThreads();
};

// The engine object.
extern COggAudio g_OggAudio;
