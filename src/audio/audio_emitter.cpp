// Emitters (movable sources that voices play on), the one listener and the falloff
// model of positional voices.
#include "audio/al/al.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "data/ds_map.h"

using namespace kval;

namespace {

// Keeps a table of reusable emitter records, the state of the single listener and the chosen
// falloff model. An emitter's id is its index in the table, and a stopped emitter leaves its
// record there for a later creation to take over. Emitters and voices point at each other, so the
// links have to be cut before a record changes hands. Position, velocity and gain are only stored
// in the emitter, while pitch and falloff are also sent to the sources already playing on it. With
// audio off or a bad index, emitter setters do nothing and getters return a neutral value.
constexpr ALenum kFalloffModels[7] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
};

AudioEmitter* Slot(int32_t index) {
  // The sign is tested before the cast, since a negative index would turn into a huge size_t. The
  // result may be null even inside the range, because the table grows ahead of its records.
  if (index < 0 || size_t(index) >= g_Audio.emitters.size()) return nullptr;
  return g_Audio.emitters[size_t(index)];
}

// The emitter an operation may change: audio on, the slot made.
AudioEmitter* UsableEmitter(int32_t index) {
  // The active flag is not looked at, so a stopped emitter still accepts and returns values until
  // its slot is taken again and reset. Audio_EmitterExists adds that test.
  if (AudioOff() || !AudioEnabled()) return nullptr;
  return Slot(index);
}

AudioListener* Listener(int32_t listener) {
  return listener == 0 ? g_Audio.listener : nullptr;
}

// Detaches the voices an emitter still refers to before its record is reset for reuse,
// so no voice keeps following an emitter slot that now serves another use.
void ReleaseVoices(AudioEmitter* emitter) {
  // Entries can be null, as Audio_ReleaseSources blanks them without lowering voiceCount. A voice
  // that has since moved to another emitter keeps its new link, hence the comparison.
  for (int32_t i = 0; i < emitter->voiceCount; ++i)
    if (AudioVoice* voice = emitter->voices[i])
      if (voice->emitter == emitter) voice->emitter = nullptr;
}

}  // namespace

// Takes the lowest free slot and returns its index, or -1 with audio off. Records are made on
// first use and afterwards recycled, so an id can come back for a new emitter once the old one was
// stopped.
int32_t Audio_CreateEmitter() {
  if (AudioOff() || !AudioEnabled()) return -1;
  std::vector<AudioEmitter*>& table = g_Audio.emitters;
  auto take = [](AudioEmitter* emitter) {
    // Has to come before Reset, because it walks the voice list of the previous use.
    ReleaseVoices(emitter);
    emitter->Reset();
    emitter->active = 1;
  };
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) table[i] = new AudioEmitter();
    if (!table[i]->active) {
      take(table[i]);
      return int32_t(i);
    }
  }
  const size_t first = table.size();
  // Grows by eight null entries and fills just the first. With 8 active emitters the new one gets
  // index 8 and the table has 16 entries; the search above creates the other seven records as
  // later calls reach them.
  table.resize(first + 8, nullptr);
  table[first] = new AudioEmitter();
  take(table[first]);
  return int32_t(first);
}

void Audio_StopEmitterSounds(int32_t index) {
  AudioEmitter* emitter = UsableEmitter(index);
  if (!emitter) return;
  for (int32_t i = 0; i < emitter->voiceCount; ++i) {
    AudioVoice* voice = emitter->voices[i];
    // Voices that are already stopping, or that hold no source, are left to finish as they are.
    if (voice && voice->active && voice->stopping == 0 && voice->sourceIndex >= 0)
      Audio_StopSound(voice->voiceId);
  }
  // Frees the slot for Audio_CreateEmitter. The record and its voice list stay until then, which
  // is why creation detaches the voices.
  emitter->active = 0;
}

bool Audio_EmitterExists(int32_t index) {
  const AudioEmitter* emitter = UsableEmitter(index);
  return emitter && emitter->active;
}

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
  if (AudioEmitter* e = UsableEmitter(index))
    e->position[0] = x, e->position[1] = y, e->position[2] = z;
}

void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z) {
  if (AudioEmitter* e = UsableEmitter(index))
    e->velocity[0] = x, e->velocity[1] = y, e->velocity[2] = z;
}

void Audio_SetEmitterGain(int32_t index, float gain) {
  AudioEmitter* emitter = UsableEmitter(index);
  // A negative gain is ignored, not clamped. The new value reaches a source when
  // AudioVoice_ApplyGain next runs for a voice on this emitter.
  if (emitter && gain >= 0.0f) emitter->gain = gain;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
  AudioEmitter* emitter = UsableEmitter(index);
  if (!emitter || pitch < 0.0f) return;
  emitter->pitch = pitch;
  for (int32_t i = 0; i < emitter->voiceCount; ++i) {
    const AudioVoice* voice = emitter->voices[i];
    if (!voice || !voice->active || voice->stopping != 0 || voice->sourceIndex < 0) continue;
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    // The source gets the product of emitter and sound pitch: an emitter at 2.0 with a sound at
    // 0.5 plays at 1.0. The voice's own pitch is not part of it.
    if (sound) alSourcef(Audio_SourceOf(voice), AL_PITCH, pitch * sound->pitch);
  }
}

void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor) {
  AudioEmitter* emitter = UsableEmitter(index);
  if (!emitter) return;
  // Stored whether or not anything is playing; the loop then updates the sources of voices that
  // are.
  emitter->falloffReference = reference;
  emitter->falloffMaximum = maximum;
  emitter->falloffFactor = factor;
  for (int32_t i = 0; i < emitter->voiceCount; ++i) {
    const AudioVoice* voice = emitter->voices[i];
    if (!AudioVoice_IsPlaying(voice)) continue;
    const uint32_t source = Audio_SourceOf(voice);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (alGetError()) DebugConsole->Output("Error updating emitter\n");
  }
}

float Audio_GetEmitterGain(int32_t index) {
  const AudioEmitter* emitter = UsableEmitter(index);
  return emitter ? emitter->gain : 0.0f;
}

float Audio_GetEmitterPitch(int32_t index) {
  const AudioEmitter* emitter = UsableEmitter(index);
  return emitter ? emitter->pitch : 1.0f;
}

void Audio_GetEmitterPosition(int32_t index, float out[3]) {
  const AudioEmitter* emitter = UsableEmitter(index);
  for (int i = 0; i < 3; ++i) out[i] = emitter ? emitter->position[i] : 0.0f;
}

void Audio_GetEmitterVelocity(int32_t index, float out[3]) {
  const AudioEmitter* emitter = UsableEmitter(index);
  for (int i = 0; i < 3; ++i) out[i] = emitter ? emitter->velocity[i] : 0.0f;
}

uint32_t Audio_GetEmitterListenerMask(int32_t index) {
  const AudioEmitter* emitter = UsableEmitter(index);
  // The fallback 1 is the mask bit of listener 0, the same value Audio_GetListenerInfo reports for
  // it.
  return emitter ? emitter->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t index, uint32_t mask) {
  if (AudioEmitter* emitter = UsableEmitter(index)) emitter->listenerMask = mask;
}

int32_t Audio_CountEmitters() {
  int32_t n = 0;
  // Counts the records made so far, stopped emitters included, and skips table entries that are
  // still null.
  for (const AudioEmitter* emitter : g_Audio.emitters) n += emitter != nullptr;
  return n;
}

// ---- The listener ----

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z) {
  if (AudioListener* l = Listener(listener))
    l->position[0] = x, l->position[1] = y, l->position[2] = z;
}

void Audio_SetListenerVelocity(int32_t listener, float x, float y, float z) {
  if (AudioListener* l = Listener(listener))
    l->velocity[0] = x, l->velocity[1] = y, l->velocity[2] = z;
}

void Audio_SetListenerOrientation(int32_t listener, float ax, float ay, float az, float ux,
                                  float uy, float uz) {
  AudioListener* l = Listener(listener);
  if (!l) return;
  l->at[0] = ax, l->at[1] = ay, l->at[2] = az;
  l->up[0] = ux, l->up[1] = uy, l->up[2] = uz;
}

int32_t Audio_GetListenerData(int32_t listener) {
  const AudioListener* l = Listener(listener);
  if (!l) return -1;
  const DsMapPair pairs[] = {
      {"x", l->position[0], nullptr},  {"y", l->position[1], nullptr},
      {"z", l->position[2], nullptr},  {"vx", l->velocity[0], nullptr},
      {"vy", l->velocity[1], nullptr}, {"vz", l->velocity[2], nullptr},
      {"lookat_x", l->at[0], nullptr}, {"lookat_y", l->at[1], nullptr},
      {"lookat_z", l->at[2], nullptr}, {"up_x", l->up[0], nullptr},
      {"up_y", l->up[1], nullptr},     {"up_z", l->up[2], nullptr},
  };
  return DsMap_CreateFromPairs(int32_t(sizeof pairs / sizeof pairs[0]), pairs);
}

int32_t Audio_GetListenerInfo(int32_t index) {
  if (index != 0) return -1;
  // An entry carries either a number or, when its third member is set, a text. The mask is one bit
  // per listener index, so index 0 gives 1.
  const DsMapPair pairs[] = {
      {"name", 0, "default"},
      {"mask", double(1u << index), nullptr},
      {"index", double(index), nullptr},
  };
  return DsMap_CreateFromPairs(3, pairs);
}

int32_t Audio_GetListenerCount() {
  return 1;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
  if (AudioOff() || !AudioEnabled()) return;
  // Clamped to silence here, unlike a negative emitter gain, which is dropped.
  if (gain < 0.0f) gain = 0.0f;
  if (AudioListener* l = Listener(listener)) l->SetGain(gain);
}

float Audio_GetMasterGain(int32_t listener) {
  const AudioListener* l = Listener(listener);
  return l ? l->GetGain() : 0.0f;
}

uint32_t Audio_GetDefaultListenerMask() {
  return g_DefaultListenerMask;
}
void Audio_SetDefaultListenerMask(uint32_t mask) {
  g_DefaultListenerMask = mask;
}

uint32_t Audio_GetSoundListenerMask(int32_t voiceId) {
  if (AudioOff() || !AudioEnabled() || !Audio_IsVoiceId(voiceId)) return 1;
  const AudioVoice* voice = Audio_FindVoice(voiceId);
  return voice ? voice->listenerMask : 1;
}

void Audio_SetSoundListenerMask(int32_t voiceId, uint32_t mask) {
  if (AudioOff() || !AudioEnabled() || !Audio_IsVoiceId(voiceId)) return;
  AudioVoice* voice = Audio_FindVoice(voiceId);
  if (!voice) return;
  // Kept in the voice for the getter and sent to the source as well, so the two agree.
  voice->listenerMask = mask;
  alSourceListenerMask(Audio_SourceOf(voice), mask);
}

// ---- Falloff ----

void Audio_SetFalloffModel(int32_t model) {
  if (AudioOff()) return;
  g_Audio.falloffModel = model;  // kept whatever its value
  if (model >= 0 && model <= 6)
    alDistanceModel(kFalloffModels[model]);
  else
    DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel() {
  const int32_t model = g_Audio.falloffModel;
  if (model < 0 || model > 6) {
    DebugConsole->Output("Audio falloff is an unknown model\n");
    return -1;
  }
  // Returns the AL constant and not the index that was set: after model 1 the result is
  // AL_INVERSE_DISTANCE.
  return kFalloffModels[model];
}
