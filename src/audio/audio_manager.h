// The audio manager: the tables of sounds, voices and emitters, sound ids and their
// bands, start-up, the readers of the sound and embedded-audio chunks, and the look-ups
// the script built-ins and other modules use.
//
// One integer names any sound: 0 onward the sound assets in chunk order, 100000 + i
// buffer sounds, 200000 + i play queues, 300000 + i streams. Numbers of 400000 and above
// name voices (one playing instance of a sound); each play takes the next number of a
// counter that starts at 400001 and never goes back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio_records.h"

struct GameImage;
struct AudioRecorder;

constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;

inline bool Audio_IsVoiceId(int32_t id) {
  return id >= kVoiceIdBase;
}
inline bool Audio_IsQueueId(int32_t id) {
  return id >= kPlayQueueBase && id < kStreamBase;
}

// "-noaudio" was given: nearly every operation returns at once with a neutral value.
bool AudioOff();
// The game's options enable the audio system and "-noaudio" was not given. While clear,
// every operation on sounds, voices, emitters or groups answers a neutral value.
bool AudioEnabled();

// The manager's state. Every table keeps stable slot indices; an empty slot is null.
struct AudioManagerState {
  std::vector<AudioSound*> sounds;  // assets, id = slot
  std::vector<char*> names;         // parallel to the assets (owned copies)
  std::vector<AudioSound*> bufferSounds;
  std::vector<AudioSound*> queues;
  std::vector<AudioSound*> streams;
  std::vector<AudioVoice*> voices;  // slot i always plays on source i
  std::vector<AudioEmitter*> emitters;
  std::vector<AudioRecorder*> recorders;
  std::vector<uint32_t> sources;  // the source pool, one name per channel
  int32_t voiceLimit = 0;
  int32_t nextVoiceId = kVoiceIdBase + 1;
  int32_t falloffModel = 0;  // 0..6, the script's numbering
  int64_t frameTime = 0;     // microseconds, taken at the start of each tick
  int64_t firstFrameTime = 0;
  AudioListener* listener = nullptr;
};
extern AudioManagerState g_Audio;

// Hooks the buffer-sound and recording parts fill: draining the finished buffers of a
// voice's queue (shutdown true when the voice is being reset) and collecting one
// recorder's captured samples. Null: nothing is queued or recorded.
struct AudioQueueHooks {
  void (*ProcessQueueBuffers)(AudioVoice* voice, int32_t queueId, bool shutdown) = nullptr;
  void (*CollectRecording)(int32_t recorderIndex, AudioRecorder* recorder) = nullptr;
};
extern AudioQueueHooks g_AudioQueueHooks;

// The clock of ramps and frame times (microseconds): the main loop's clock.
int64_t Audio_Now();

// ---- Start-up and loading ----
// Brings up the sound hardware, then the manager.
void Audio_Init();
// The manager's part of start-up on the current context: the listener, 128 sources and
// the context's distance model. Nothing under "-noaudio" or with the audio system off.
void Audio_InitManager();
void Audio_CreateSources(int32_t count);
bool Audio_Load(uint8_t* chunk, uint32_t length, const GameImage& image);
// Binds the sounds of one audio group to the entries of an embedded-audio body held in
// `image` (the game image, or a group file). Offsets count from the start of `image`;
// an entry or table outside it leaves the sound without data.
bool Audio_WAVs(const uint8_t* chunk, uint32_t length, const uint8_t* image, uint32_t imageLength,
                int32_t group);
bool Audio_WAVsChunk(uint8_t* chunk, uint32_t length, const GameImage& image);
void Audio_PrepareSounds();
// Frees every table and record, detaching sources from buffers first; joins any audio
// group load thread still running. The manager can be started again afterwards.
void Audio_Shutdown();

// Operations of the sound record.
void AudioSound_LoadFromChunk(AudioSound* sound, const uint8_t* entry, const GameImage& image);
void AudioSound_Prepare(AudioSound* sound, int32_t group);
void AudioSound_Destroy(AudioSound* sound);
void AudioSound_DeleteBuffer(AudioSound* sound);
// The three flags a sound chunk kind sets.
void AudioSound_SetKind(AudioSound* sound, int32_t kind);

// ---- Look-ups ----
AudioSound* Audio_GetSound(int32_t id);
int32_t Audio_GetSoundCount();
const char* Audio_GetSoundName(int32_t index);
int32_t Audio_GetSoundIndex(const char* name);
const char* Audio_GetName(int32_t id);
bool Audio_SoundExists(int32_t id);
int32_t Audio_GetType(int32_t id);
bool Audio_IsSystemEnabled();
int32_t Audio_CheckALError(const char* context);
// The source of a voice slot, 0 when there is none.
uint32_t Audio_SourceOf(const AudioVoice* voice);

// ---- Voices ----
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
int32_t Audio_PlaySoundPlain(int32_t soundId, double priority, int32_t loops);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double reference,
                          double maximum, double factor, int32_t loops, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loops, double priority);
int32_t Audio_PlaySoundInSyncGroup(int32_t group, int32_t soundId);
bool AudioVoice_Start(AudioSound* sound, AudioVoice* voice);
void AudioVoice_Stop(AudioVoice* voice, bool immediate);
void AudioVoice_Reset(AudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_PauseVoice(AudioVoice* voice);
void Audio_ResumeVoice(AudioVoice* voice);
AudioVoice* Audio_FindVoice(int32_t voiceId);
AudioVoice* Audio_FindVoiceForSound(int32_t soundId);
bool AudioVoice_IsPlaying(const AudioVoice* voice);
bool AudioVoice_IsPaused(const AudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
// Resolves a streamed sound's file into the bundle once (the path is kept).
void Audio_ResolveStreamPath(AudioSound* sound);

// Sync groups, handed to the Ogg engine.
int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t group);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_IsSyncGroupPlaying(int32_t group);
double Audio_GetSyncGroupTrackPos(int32_t group);
void Audio_SetSyncGroupDebug(int32_t group);
// The debug overlay's flag word (32 while a sync group is shown): the same word as the
// overlay's own g_DebugOverlayFlags, so either call replaces every other bit.
extern uint32_t& g_AudioDebugFlags;

// ---- Emitters, the listener and falloff ----
int32_t Audio_CreateEmitter();
void Audio_StopEmitterSounds(int32_t index);
bool Audio_EmitterExists(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z);
void Audio_SetEmitterGain(int32_t index, float gain);
void Audio_SetEmitterPitch(int32_t index, float pitch);
void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor);
float Audio_GetEmitterGain(int32_t index);
float Audio_GetEmitterPitch(int32_t index);
void Audio_GetEmitterPosition(int32_t index, float out[3]);
void Audio_GetEmitterVelocity(int32_t index, float out[3]);
uint32_t Audio_GetEmitterListenerMask(int32_t index);
void Audio_SetEmitterListenerMask(int32_t index, uint32_t mask);
int32_t Audio_CountEmitters();

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t listener, float ax, float ay, float az, float ux,
                                  float uy, float uz);
int32_t Audio_GetListenerData(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(uint32_t mask);
uint32_t Audio_GetSoundListenerMask(int32_t voiceId);
void Audio_SetSoundListenerMask(int32_t voiceId, uint32_t mask);

void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModel();

// ---- The tick ----
void Audio_Tick();

// ---- Gain, pitch, position, length and channels ----
void Audio_SetGain(int32_t id, float gain, int32_t milliseconds);
void AudioVoice_SetGain(AudioVoice* voice, float gain, int32_t milliseconds);
void AudioVoice_ApplyGain(AudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
float Audio_GetGain(int32_t id);
float Audio_GetSoundBaseGain(int32_t soundId);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
float Audio_GetSoundLength(int32_t id);
void Audio_SetChannelCount(int32_t count);
// Stops the Ogg engine, deletes the source pool and every voice (emitters and queues
// let go of them first).
void Audio_ReleaseSources();
// The channel-count rule: at least 2, then m + (m mod 4).
int32_t Audio_ChannelCountFor(int32_t requested);
// Moves a gain ramp to `now`: the value at that time, ending the ramp once past its end.
float Audio_AdvanceRamp(float* gain, float start, float target, int64_t startTime, int64_t* endTime,
                        int64_t now);
