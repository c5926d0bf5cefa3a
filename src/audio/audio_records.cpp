// The audio manager's sound, listener, voice and emitter records.
#include "audio/audio_records.h"

#include "audio/al/al.h"
#include "core/console.h"
#include "core/memory_manager.h"

// Sets up the audio records in their starting state, sends the listener to OpenAL and keeps the
// links between emitters and voices. A voice and its emitter point at each other, so AddVoice and
// RemoveVoice change both sides. The default mask is copied when a voice or emitter is built or an
// emitter is reset; changing it later does not touch existing records by itself.
uint32_t g_DefaultListenerMask = 1;

using namespace kval;

AudioListener::AudioListener()
    : position{0, 0, 0}, velocity{0, 0, 0}, at{0, 0, -1}, up{0, 0, 1}, gain(1.0f), mask(0) {}

// Goes to OpenAL at once. Apply does not send the gain, so writing the field alone would not be
// heard.
void AudioListener::SetGain(float value) {
  gain = value;
  alListenerf(AL_GAIN, value);
}

void AudioListener::Apply() {
  if (!AL_GetCurrentContext()) return;
  alListener3f(AL_POSITION, position[0], position[1], position[2]);
  // Reading the error also clears it, so the next message speaks for its own call.
  if (ALenum e = alGetError()) DebugConsole->Output("Error setting listener position %d\n", e);
  alListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
  if (ALenum e = alGetError()) DebugConsole->Output("Error setting listener velocity %d\n", e);
  const float orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
  if (ALenum e = alGetError()) DebugConsole->Output("Error setting listener orientation %d\n", e);
}

AudioSound::AudioSound()
    : fileName(nullptr),
      gain(1.0f),
      pitch(1.0f),
      audioData(nullptr),
      bufferIndex(-1),
      audioIndex(-1),
      alBuffer(0),
      rampStartGain(0),
      rampTargetGain(0),
      rampStartTime(0),
      rampEndTime(0),
      streamed(0),
      compressed(0),
      decodedAtLoad(0),
      destroyed(0),
      compressedData(nullptr),
      compressedSize(0),
      resolvedPath(nullptr),
      length(0.0f),
      sampleRate(0),
      channels(1),
      totalFrames(0),
      startOffset(0.0f),
      audioGroup(0),
      queueFormat(0),
      queueChannels(0),
      queueVoice(nullptr),
      queueFlag(0) {}

// A source index of -1 means no source yet, and the tick then sends no gain. Audio_AllocVoice
// fills it in.
AudioVoice::AudioVoice()
    : loop(0),
      active(0),
      stopping(0),
      ogg(0),
      stopped(0),
      sourceIndex(-1),
      voiceId(0),
      soundId(0),
      priority(1.0f),
      pitch(1.0f),
      gain(1.0f),
      syncGroup(-1),  // no sync group
      listenerMask(g_DefaultListenerMask),
      rampStartGain(0),
      rampTargetGain(0),
      rampStartTime(0),
      rampEndTime(0),
      emitter(nullptr) {}

// The array pointer must be null before Reset runs, since Reset frees whatever it holds.
AudioEmitter::AudioEmitter() : voiceCount(0), voices(nullptr) {
  Reset();
}

// Frees the array of pointers alone; the voices themselves are held in the audio manager's table.
AudioEmitter::~AudioEmitter() {
  MemoryManager_Free(voices);
}

void AudioEmitter::Reset() {
  for (int i = 0; i < 3; ++i) position[i] = velocity[i] = 0.0f;
  active = 0;
  falloffReference = 100.0f;
  falloffMaximum = 100000.0f;
  falloffFactor = 1.0f;
  gain = 1.0f;
  pitch = 1.0f;
  listenerMask = g_DefaultListenerMask;
  MemoryManager_Free(voices);
  voices = nullptr;
  voiceCount = 0;
}

// Overwrites the voice's listener mask with the emitter's, so it has to run after the step that
// gives the voice the default mask.
void AudioEmitter::AddVoice(AudioVoice* voice) {
  if (!voice) return;
  voice->emitter = this;
  voice->listenerMask = listenerMask;
  for (int32_t i = 0; i < voiceCount; ++i) {
    if (!voices[i] || !voices[i]->active) {
      voices[i] = voice;
      return;
    }
  }
  // The result is kept apart from the old pointer, so when growing fails the old array and its
  // count stay valid.
  auto* grown = static_cast<AudioVoice**>(
      KV_REALLOC(voices, (uint32_t)(voiceCount + 1) * sizeof(AudioVoice*)));
  if (!grown) return;
  voices = grown;
  voices[voiceCount++] = voice;
}

// Leaves a hole and keeps the count; AddVoice fills holes first.
void AudioEmitter::RemoveVoice(AudioVoice* voice) {
  for (int32_t i = 0; i < voiceCount; ++i) {
    if (voices[i] == voice) {
      voice->emitter = nullptr;
      voices[i] = nullptr;
      return;
    }
  }
}
