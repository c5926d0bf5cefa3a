// The audio manager's sound, listener, voice and emitter records.
#pragma once
#include <cstdint>

struct AudioEmitter;
struct AudioVoice;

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

// One record for every kind of sound: assets, buffer sounds, play queues and streams.
// Texts marked owned are heap copies that the record's owner frees.
struct AudioSound {
  AudioSound();
  // Streamed and in-memory compressed sounds are played by the Ogg engine; the rest
  // from an OpenAL buffer.
  bool IsOgg() const { return streamed || compressed; }

  char* fileName;  // owned; for streams the full path of the file
  float gain;
  float pitch;
  uint8_t* audioData;   // {uint32 size; size bytes} inside a loaded image, or null
  int32_t bufferIndex;  // buffer sounds: the buffer the data came from
  int32_t audioIndex;   // index into the audio chunk's offset table
  uint32_t alBuffer;    // 0 or 0xFFFFFFFF = none
  float rampStartGain;
  float rampTargetGain;
  int64_t rampStartTime;  // microseconds
  int64_t rampEndTime;    // microseconds; 0 = no ramp
  uint8_t streamed;
  uint8_t compressed;
  uint8_t decodedAtLoad;
  uint8_t destroyed;        // streams only
  uint8_t* compressedData;  // the Ogg bytes of a compressed or decoded-at-load sound
  int32_t compressedSize;
  char* resolvedPath;  // owned; streamed sounds: the file's full path, found on first play
  float length;        // seconds; -1 for assets until worked out, 0 for run-time sounds
  int32_t sampleRate;
  int32_t channels;
  int64_t totalFrames;  // frames of the Ogg stream once known, else 0
  float startOffset;    // seconds into the sound where new voices start
  int32_t audioGroup;
  int32_t queueFormat;    // 1 = 8-bit unsigned, 4 = 16-bit signed
  int32_t queueChannels;  // 0 mono, 1 stereo, 2 three-dimensional
  AudioVoice* queueVoice;
  uint8_t queueFlag;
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
