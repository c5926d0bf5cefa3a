// The audio manager's tables of sounds, voices and emitters, and sound ids.
#include "audio/audio_manager.h"
#include "audio/audio_record.h"

#include <cstring>

#include "assets/game_data_hooks.h"
#include "audio/al/al.h"
#include "audio/audio_group.h"
#include "audio/audio_manager_ogg.h"
#include "audio/audio_module.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/clock/frame_clock.h"
#include "run/command_line.h"

using namespace kval;

// Shared by the whole audio module. One index ties the tables together: voice slot i plays on
// source i, so neither table may be compacted or reordered on its own.
AudioManagerState g_Audio;
// Defined after the tables, so at exit it is destroyed first: its load threads are
// joined while the sound table they walk still exists.
AudioGroupManager g_AudioGroups;
// Both hooks stay null until Audio_RegisterModule fills them.
AudioQueueHooks g_AudioQueueHooks;

namespace {
// Audio_GetName answers this in place of null, so its callers can print the result untested.
const char kUndefined[] = "<undefined>";

// The tables own their records; emptied at shutdown.
template <typename T>
void FreeSounds(std::vector<T*>& table) {
  // Taken by reference, so that the null written below reaches the table's own slot.
  for (T*& sound : table) {
    if (!sound) continue;
    // Frees the paths and the buffer the record holds; the record itself goes with the delete
    // after it.
    AudioSound_Destroy(sound);
    delete sound;
    sound = nullptr;
  }
  table.clear();
}
}  // namespace

bool AudioOff() {
  return !g_AudioEnabled;
}

bool AudioEnabled() {
  if (AudioOff()) return false;
  // An unfilled hook counts as a disabled audio system.
  return g_GameDataHooks.AudioSystemEnabled && g_GameDataHooks.AudioSystemEnabled();
}

bool Audio_IsSystemEnabled() {
  return AudioEnabled();
}

int64_t Audio_Now() {
  return FrameClock_Now();
}

int32_t Audio_CheckALError(const char* context) {
  // Reading the error also clears it in OpenAL, so the returned value is the caller's only way to
  // see it.
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    if (context)
      DebugConsole->Output("OpenAL error: %d (%s)\n", error, context);
    else
      DebugConsole->Output("OpenAL error: %d\n", error);
  }
  return error;
}

void Audio_Init() {
  // The hardware goes first: creating sources in the second step needs a current OpenAL context.
  Audio_StartHardware();
  Audio_InitManager();
}

void Audio_InitManager() {
  if (AudioOff()) return;
  if (!AudioEnabled()) return;
  if (!g_Audio.listener) g_Audio.listener = new AudioListener();
  // A second start-up in one process (another game) begins with a fresh pool.
  if (!g_Audio.sources.empty()) Audio_ReleaseSources();
  // Sets voiceLimit to 128 as well, and starts the Ogg engine over the same 128 sources.
  Audio_CreateSources(128);
  alDistanceModel(AL_INVERSE_DISTANCE);
  AudioListener* l = g_Audio.listener;
  for (int i = 0; i < 3; ++i) l->position[i] = 0.0f;
  // Facing +z with +y up, set in the record only; OpenAL's own default faces -z.
  l->at[0] = 0.0f, l->at[1] = 0.0f, l->at[2] = 1.0f;
  l->up[0] = 0.0f, l->up[1] = 1.0f, l->up[2] = 0.0f;
  // Audio_CreateSources has already read and cleared its own errors, so what shows up here comes
  // from setting the distance model.
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) DebugConsole->Output("OpenAL error: %d (%s)\n", error, "Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  if (count < 0) count = 0;
  // Zeros go in first: if alGenSources fails it writes no names, and the slots then read as 0,
  // which Audio_SourceOf also returns for "no source".
  g_Audio.sources.assign(size_t(count), 0);
  alGenSources(count, g_Audio.sources.data());
  if (ALenum error = alGetError()) DebugConsole->Output("Error creating audio sources %d\n", error);
  // Must follow the filling of the pool, because the engine is handed a pointer to its storage.
  AudioOgg_Init(4, count);
  g_Audio.voiceLimit = count;
  Audio_CheckALError("Audio_CreateSources");
}

uint32_t Audio_SourceOf(const AudioVoice* voice) {
  if (!voice || voice->sourceIndex < 0 || size_t(voice->sourceIndex) >= g_Audio.sources.size())
    return 0;
  return g_Audio.sources[size_t(voice->sourceIndex)];
}

AudioSound* Audio_GetSound(int32_t id) {
  auto in = [](const std::vector<AudioSound*>& table, int32_t i) -> AudioSound* {
    return i >= 0 && size_t(i) < table.size() ? table[size_t(i)] : nullptr;
  };
  // The bands are tested in rising order, so each test needs only its upper limit. For example
  // 200003 fails the first two and passes the third, giving queues[3].
  if (id < 0) return nullptr;
  if (id < kBufferSoundBase) return in(g_Audio.sounds, id);
  if (id < kPlayQueueBase) return in(g_Audio.bufferSounds, id - kBufferSoundBase);
  if (id < kStreamBase) return in(g_Audio.queues, id - kPlayQueueBase);
  if (id < kVoiceIdBase) {
    AudioSound* s = in(g_Audio.streams, id - kStreamBase);
    // A destroyed stream may stay in its slot while a channel still plays it; look-ups already
    // treat it as gone.
    return s && !s->destroyed ? s : nullptr;
  }
  // Voice ids end here with null; a caller holding one must first go through Audio_FindVoice to
  // the voice's soundId.
  return nullptr;
}

int32_t Audio_GetSoundCount() {
  // Counts slots, including those whose entry was empty or unreadable.
  return int32_t(g_Audio.names.size());
}

const char* Audio_GetSoundName(int32_t index) {
  if (index < 0 || size_t(index) >= g_Audio.names.size()) return nullptr;
  return g_Audio.names[size_t(index)];
}

int32_t Audio_GetSoundIndex(const char* name) {
  if (!name) return -1;
  // Walks from the end, so with duplicate names at 3 and 7 the answer is 7.
  for (size_t i = g_Audio.names.size(); i-- > 0;) {
    const char* n = g_Audio.names[i];
    if (n && std::strcmp(n, name) == 0) return int32_t(i);
  }
  return -1;
}

const char* Audio_GetName(int32_t id) {
  if (!AudioEnabled()) return kUndefined;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return kUndefined;
    // From here on the voice is named by the sound it plays.
    id = voice->soundId;
  }
  const char* name = Audio_GetSoundName(id);
  return name ? name : kUndefined;
}

bool Audio_SoundExists(int32_t id) {
  if (AudioOff()) return false;
  // A voice id exists only as long as its voice is playing.
  if (Audio_IsVoiceId(id)) return AudioVoice_IsPlaying(Audio_FindVoice(id));
  // Every id of the queue and stream bands answers true, made or not.
  if (id >= kPlayQueueBase) return true;
  return id >= 0 && size_t(id) < g_Audio.sounds.size() && g_Audio.sounds[size_t(id)];
}

int32_t Audio_GetType(int32_t id) {
  if (AudioOff()) return -1;
  const AudioSound* sound = Audio_GetSound(id);
  // Voice ids also give -1, as Audio_GetSound resolves none.
  if (!sound) return -1;
  return sound->streamed ? 1 : 0;
}

void Audio_Shutdown() {
  // The load threads end before the sounds they prepare go.
  g_AudioGroups.Clear();
  for (uint32_t source : g_Audio.sources) alSourceStop(source);
  // Has to come before the sounds are freed: OpenAL refuses to delete a buffer that is still
  // attached to a source.
  Audio_ReleaseSources();
  // Drops any error left by the teardown so that a later check does not report it as its own.
  alGetError();
  for (AudioEmitter*& emitter : g_Audio.emitters) delete emitter;
  g_Audio.emitters.clear();
  FreeSounds(g_Audio.sounds);
  FreeSounds(g_Audio.bufferSounds);
  FreeSounds(g_Audio.queues);
  FreeSounds(g_Audio.streams);
  // The names were made with KV_ALLOC, so they go back through KV_FREE and not delete.
  for (char*& name : g_Audio.names) KV_FREE(name);
  g_Audio.names.clear();
  Audio_FreeRecorders();  // closes their capture devices
  delete g_Audio.listener;
  // Also restarts voice ids at 400001 and nulls the listener, which makes the next
  // Audio_InitManager create a new one.
  g_Audio = AudioManagerState{};
  // Lives outside g_Audio, so the reset above does not cover it.
  g_DefaultListenerMask = 1;
}
