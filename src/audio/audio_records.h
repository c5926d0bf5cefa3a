// The audio manager's listener, voice and emitter records.
#pragma once
#include <cstdint>

struct AudioEmitter;

// The listener mask given to new voices and emitters.
extern uint32_t g_DefaultListenerMask;

struct AudioListener {
  AudioListener();
  float GetGain() const { return gain; }
  void SetGain(float value);
  // Sends position, velocity and orientation to the current context, reporting each
  // call that fails on the debug console. Nothing without a current context.
  void Apply();

  float position[3];
  float velocity[3];
  float at[3];
  float up[3];
  float gain;
  uint32_t mask;
};

struct AudioVoice {
  AudioVoice();

  uint8_t loop;
  uint8_t active;
  int32_t stopping;
  uint8_t ogg;
  uint8_t stopped;
  int32_t sourceIndex;
  int32_t voiceId;
  int32_t soundId;
  float priority;
  float pitch;
  float gain;
  int32_t syncGroup;
  uint32_t listenerMask;
  float rampStartGain;
  float rampTargetGain;
  int64_t rampStartTime;
  int64_t rampEndTime;
  AudioEmitter* emitter;
};

struct AudioEmitter {
  AudioEmitter();
  ~AudioEmitter();
  AudioEmitter(const AudioEmitter&) = delete;
  AudioEmitter& operator=(const AudioEmitter&) = delete;
  void Reset();
  // Puts the voice on this emitter: in the first slot that is empty or holds an inactive
  // voice, else at the end.
  void AddVoice(AudioVoice* voice);
  // Takes the voice off this emitter; a voice not on it is ignored.
  void RemoveVoice(AudioVoice* voice);

  float position[3];
  float velocity[3];
  uint8_t active;
  float falloffReference;
  float falloffMaximum;
  float falloffFactor;
  float gain;
  float pitch;
  uint32_t listenerMask;
  int32_t voiceCount;
  AudioVoice** voices;
};
