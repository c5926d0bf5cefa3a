// The once-per-frame update of the audio manager, run by the frame tick after its pacing
// and before the frame step.
#include "audio/al/al.h"
#include "audio/al/al_types.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "core/console.h"

using namespace kval;

namespace {

// Moves the audio manager on by one frame, using a single time stamp for all gain ramps. Sounds
// are ramped before voices, because a voice's output gain is multiplied by its sound's gain and
// would otherwise lag a frame. Emitters then push their position to their live voices and drop the
// finished ones. Recorders and play queues come last, through hooks that may be unset.
void RampSounds(std::vector<AudioSound*>& table, int64_t now) {
  for (AudioSound* sound : table)
    if (sound && sound->rampEndTime > 0)
      Audio_AdvanceRamp(&sound->gain, sound->rampStartGain, sound->rampTargetGain,
                        sound->rampStartTime, &sound->rampEndTime, now);
}

// Called for active voices. The source gets voice gain times sound gain times emitter gain: 0.5,
// 0.8 and 0.5 give 0.2.
void TickVoice(AudioVoice* voice, int64_t now) {
  if (voice->stopping != 0) {
    // The gentle stop: silent at once, stopped for good two ticks later.
    ++voice->stopping;
    // AudioVoice_Stop sets the count to 1, the next tick makes it 2 and the one after 3, which
    // stops the voice for real. An OpenAL voice is reset by that; an Ogg voice still active a tick
    // later reaches 4 and goes back to 0.
    if (voice->stopping > 3)
      voice->stopping = 0;
    else if (voice->stopping == 3)
      AudioVoice_Stop(voice, true);
    // Returning here keeps the gain code below from making the silenced voice audible again.
    return;
  }
  if (voice->rampEndTime > 0)
    Audio_AdvanceRamp(&voice->gain, voice->rampStartGain, voice->rampTargetGain,
                      voice->rampStartTime, &voice->rampEndTime, now);
  if (voice->sourceIndex < 0) return;
  const AudioSound* sound = Audio_GetSound(voice->soundId);
  float gain = voice->gain * (sound && !AudioOff() ? sound->gain : 1.0f);
  if (voice->emitter) gain *= voice->emitter->gain;
  alSourcef(Audio_SourceOf(voice), AL_GAIN, gain);
}

// Voices on an emitter follow its position; a voice that has finished is cut loose.
void TickEmitter(AudioEmitter* emitter) {
  const int32_t count = emitter->voiceCount;
  for (int32_t i = 0; i < count; ++i) {
    AudioVoice* voice = emitter->voices[i];
    if (!voice) continue;
    bool live = false;
    // An active voice whose sound no longer exists counts as finished.
    if (voice->active && Audio_GetSound(voice->soundId)) {
      // For Ogg voices the active flag alone decides; the source state is not asked.
      if (voice->ogg) {
        live = true;
      } else {
        ALint state = AL_INITIAL;
        alGetSourcei(Audio_SourceOf(voice), AL_SOURCE_STATE, &state);
        // A paused voice stays attached, so it is at the emitter's current place when it resumes.
        live = state == AL_PLAYING || state == AL_PAUSED;
      }
    }
    if (live) {
      const uint32_t source = Audio_SourceOf(voice);
      alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1],
                 emitter->position[2]);
      alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1],
                 emitter->velocity[2]);
      if (alGetError()) DebugConsole->Output("Error updating emitter\n");
      continue;
    }
    voice->active = 0;
    voice->stopping = 0;
    voice->stopped = 0;
    voice->emitter = nullptr;
    emitter->voices[i] = nullptr;
  }
}

}  // namespace

// Moves the gain in a straight line from start to target. From 0 to 1 between 1000000 and 3000000,
// a time of 1500000 gives 0.25.
float Audio_AdvanceRamp(float* gain, float start, float target, int64_t startTime, int64_t* endTime,
                        int64_t now) {
  // At exactly the end time the factor below is already 1, but the ramp is marked over, with end
  // time 0, on a later call.
  if (now > *endTime) {
    *gain = target;
    *endTime = 0;
    return *gain;
  }
  const int64_t end = *endTime;
  const int64_t at = now < end ? now : end;
  const double span = double(end - startTime);
  // A ramp without length jumps to its target, which also avoids dividing by zero.
  const float factor = span > 0 ? float(double(at - startTime) / span) : 1.0f;
  *gain = start + (target - start) * factor;
  return *gain;
}

void Audio_Tick() {
  if (!AudioEnabled()) return;
  if (g_Audio.firstFrameTime == 0) g_Audio.firstFrameTime = Audio_Now();
  g_Audio.frameTime = Audio_Now();
  // Published as an atomic for readers on other threads. The relaxed order covers this value alone
  // and promises nothing about other data.
  g_AudioFrameTime.store(g_Audio.frameTime, std::memory_order_relaxed);
  const int64_t now = g_Audio.frameTime;

  g_AudioGroups.Tick();
  if (g_Audio.listener) g_Audio.listener->Apply();
  Audio_CheckALError("Audio_Tick Start");
  AudioOgg_Tick();

  RampSounds(g_Audio.sounds, now);
  RampSounds(g_Audio.bufferSounds, now);
  RampSounds(g_Audio.queues, now);

  const size_t voiceCount = g_Audio.voices.size();
  for (size_t i = 0; i < voiceCount; ++i) {
    AudioVoice* voice = g_Audio.voices[i];
    if (voice && voice->active) TickVoice(voice, now);
  }

  const size_t emitterCount = g_Audio.emitters.size();
  for (size_t i = 0; i < emitterCount; ++i) {
    AudioEmitter* emitter = g_Audio.emitters[i];
    if (emitter && emitter->active) TickEmitter(emitter);
  }

  // The slot number passed along is the same handle that starting the recording returned.
  if (g_AudioQueueHooks.CollectRecording)
    for (size_t r = 0; r < g_Audio.recorders.size(); ++r)
      if (g_Audio.recorders[r])
        g_AudioQueueHooks.CollectRecording(int32_t(r), g_Audio.recorders[r]);

  if (g_AudioQueueHooks.ProcessQueueBuffers) {
    for (size_t i = 0; i < g_Audio.queues.size(); ++i) {
      if (!g_Audio.queues[i]) continue;
      // A queue's sound id is the base plus its slot, so the queue in slot 3 is found under
      // kPlayQueueBase + 3.
      const int32_t id = kPlayQueueBase + int32_t(i);
      AudioVoice* found = nullptr;
      for (AudioVoice* voice : g_Audio.voices)
        if (voice && voice->stopping == 0 && voice->soundId == id) {
          found = voice;
          break;
        }
      // Runs for a queue without a voice too, so the hook must accept null.
      g_AudioQueueHooks.ProcessQueueBuffers(found, id, false);
    }
  }

  if (ALenum error = alGetError())
    DebugConsole->Output("OpenAL error: %d (%s)\n", error, "Audio_Tick End");
}
