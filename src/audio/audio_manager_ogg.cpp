// The manager's side of the streamed-Ogg engine: every call goes to the one engine
// object, which serves the manager's source pool.
#include "audio/audio_manager_ogg.h"

#include "audio/audio_manager.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_channel.h"
#include "core/mutex.h"

namespace {

// Destroyed streams are freed once no channel plays them any more, last slot first.
void CleanupStreams(COggAudio* engine) {
  std::vector<AudioSound*>& streams = g_Audio.streams;
  // The test comes before the decrement, so the unsigned index stops after slot 0 and an empty
  // table is skipped.
  for (size_t i = streams.size(); i-- > 0;) {
    AudioSound* s = streams[i];
    // The destroyed flag alone is not enough: a channel may still be reading the record, so it
    // waits for a later pass until the engine reports it idle.
    if (!s || !s->destroyed || engine->IsSoundPlaying(s)) continue;
    AudioSound_Destroy(s);
    delete s;
    // The slot is emptied, not erased, because a stream's id is 300000 plus its slot; erasing slot
    // 2 would turn stream 300003 into 300002.
    streams[i] = nullptr;
  }
}

}  // namespace

void AudioOgg_Connect() {
  // Plain assignments, so calling this again at each engine start does no harm.
  g_OggAudio.voiceFinished = AudioVoice_Reset;
  g_OggAudio.cleanupStreams = CleanupStreams;
}

void AudioOgg_Init(int32_t threads, int32_t channels) {
  // Connected before Init, so the engine has both callbacks from the moment it starts.
  AudioOgg_Connect();
  // Passes the pool's storage by pointer: g_Audio.sources must already hold `channels` entries, as
  // Audio_CreateSources ensures.
  g_OggAudio.Init(threads, channels, g_Audio.sources.data());
}

void AudioOgg_Quit() {
  g_OggAudio.Quit();
}
int32_t AudioOgg_ChannelCount() {
  // With 4 threads, 130 sources would give 128 channels, leaving the last two to sounds that are
  // not Ogg.
  return g_OggAudio.ChannelCount();
}

int32_t AudioOgg_PlaySound(int32_t channel, AudioSound* sound, bool loop, float startSeconds,
                           uint32_t listenerMask, int32_t syncGroup) {
  return g_OggAudio.PlaySound(channel, sound, loop, startSeconds, listenerMask, syncGroup);
}

void AudioOgg_Pause(int32_t channel) {
  g_OggAudio.Pause(channel);
}
void AudioOgg_Resume(int32_t channel) {
  g_OggAudio.Resume(channel);
}
void AudioOgg_Seek(int32_t channel, float seconds) {
  g_OggAudio.Seek(channel, seconds);
}
void AudioOgg_Stop(int32_t channel) {
  g_OggAudio.Stop(channel);
}

void AudioOgg_Tick() {
  // Pointer and size are taken anew each tick, since the voice table's storage can move when it
  // grows.
  g_OggAudio.Tick(g_Audio.voices.data(), int32_t(g_Audio.voices.size()));
}

void AudioOgg_GetSoundInfo(AudioSound* sound) {
  g_OggAudio.GetSoundInfo(sound);
}
uint32_t AudioOgg_DecompressOgg(AudioSound* sound) {
  // The result is an OpenAL buffer name; AudioSound_Prepare takes 0 to mean that no buffer was
  // made.
  return g_OggAudio.DecompressOgg(sound);
}

bool AudioOgg_ChannelPosition(int32_t channel, int32_t syncGroup, int32_t* finishedBlocks,
                              uint32_t* channelSource, float* startSeconds) {
  SOggChannel* ch = g_OggAudio.FindChannel(channel, syncGroup);
  // The three outputs are left unwritten here, so a caller must test the result before using them.
  if (!ch) return false;
  *finishedBlocks = ch->buffersPlayed;
  *channelSource = ch->source;
  // Held in milliseconds and handed out in seconds: 2500 becomes 2.5.
  int32_t seekMs = 0;
  if (ch->mutex) {
    // The lock covers only the copy of the seek position and ends with this block.
    MutexLock lock(*ch->mutex);
    seekMs = ch->seekMs;
  } else {
    seekMs = ch->seekMs;
  }
  *startSeconds = float(seekMs) * 0.001f;
  return true;
}

int32_t AudioOgg_CreateSyncGroup(bool looping) {
  return g_OggAudio.CreateSyncGroup(looping);
}
void AudioOgg_DestroySyncGroup(int32_t group) {
  g_OggAudio.DestroySyncGroup(group);
}
void AudioOgg_PlaySyncGroup(int32_t group) {
  // Group numbers go to the engine as given; no range check is made on this side.
  g_OggAudio.PlaySyncGroup(group);
}
void AudioOgg_StopSyncGroup(int32_t group) {
  g_OggAudio.StopSyncGroup(group);
}
void AudioOgg_PauseSyncGroup(int32_t group) {
  g_OggAudio.PauseSyncGroup(group);
}
void AudioOgg_ResumeSyncGroup(int32_t group) {
  g_OggAudio.ResumeSyncGroup(group);
}
bool AudioOgg_IsSyncGroupPlaying(int32_t group) {
  return g_OggAudio.IsSyncGroupPlaying(group);
}
float AudioOgg_GetSyncGroupTrackPosition(int32_t group) {
  return g_OggAudio.GetSyncGroupTrackPosition(group);
}
void AudioOgg_SetDebugSyncGroup(int32_t group) {
  g_OggAudio.SetDebugSyncGroup(group);
}
