// Properties of sounds and voices after they exist: gain (at once or as a ramp), pitch,
// track position, length, and the channel count of the whole manager.
#include <cmath>

#include "audio/al/al.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "core/console.h"

using namespace kval;

namespace {

// Changes and reads the properties of sounds and voices through one id: a voice id reaches a
// single playing instance, other ids the sound or queue behind it. The records hold the separate
// factors and the AL sources receive their combination, so a change to a sound is passed on to its
// live voices. Gain changes are either applied at once or written as a ramp for the tick to carry
// out. Changing the channel count tears down the sources and voices and builds new sources, so
// voice pointers do not survive it.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;
constexpr int32_t kOggBlockBytes = 16384;

bool LiveVoice(const AudioVoice* voice) {
  // A voice that is stopping is excluded, so a gain change cannot disturb its ending.
  return voice && voice->active && voice->stopping == 0 && voice->sourceIndex >= 0;
}

// Starts a ramp from `current` to `target` ending `milliseconds` from now.
template <typename Record>
void StartRamp(Record* r, float current, float target, int32_t milliseconds) {
  const int64_t now = Audio_Now();
  r->rampStartGain = current;
  r->rampTargetGain = target;
  r->rampStartTime = now;
  // Times are in microseconds, so 250 ms adds 250000. Widening before the multiplication keeps
  // long ramps from overflowing 32 bits.
  r->rampEndTime = now + int64_t(milliseconds) * 1000;
}

// A time of 0 sets the gain at once (nothing when it is already so and no ramp runs)
// and `apply` carries it to the sources; any other time starts a ramp the tick moves.
template <typename Record, typename Apply>
void SetGainOrRamp(Record* r, float gain, int32_t milliseconds, Apply apply) {
  if (milliseconds != 0) {
    StartRamp(r, r->gain, gain, milliseconds);
    return;
  }
  // An end time of 0 means that no ramp runs. With a ramp under way the call goes on even if the
  // gain matches at this moment, since otherwise the ramp would carry it away again.
  if (gain == r->gain && r->rampEndTime == 0) return;
  r->gain = gain;
  r->rampEndTime = 0;
  apply();
}

}  // namespace

void AudioVoice_ApplyGain(AudioVoice* voice) {
  if (!LiveVoice(voice)) return;
  const AudioSound* sound = Audio_GetSound(voice->soundId);
  // The source gain is the product of three factors: voice 0.5, sound 0.8 and emitter 0.5 give
  // 0.2. A missing sound or emitter counts as 1.
  float gain = voice->gain * (sound ? sound->gain : 1.0f);
  if (voice->emitter) gain *= voice->emitter->gain;
  alSourcef(Audio_SourceOf(voice), AL_GAIN, gain);
}

void Audio_ApplySoundGain(int32_t soundId) {
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == soundId) AudioVoice_ApplyGain(voice);
}

void AudioVoice_SetGain(AudioVoice* voice, float gain, int32_t milliseconds) {
  if (AudioOff() || !voice) return;
  if (gain < 0.0f) gain = 0.0f;
  SetGainOrRamp(voice, gain, milliseconds, [voice] { AudioVoice_ApplyGain(voice); });
}

void Audio_SetGain(int32_t id, float gain, int32_t milliseconds) {
  if (AudioOff() || !AudioEnabled()) return;
  if (gain < 0.0f) gain = 0.0f;
  if (Audio_IsVoiceId(id)) {
    AudioVoice_SetGain(Audio_FindVoice(id), gain, milliseconds);
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  // Voices keep their own gain when the sound's changes; only the product on their sources is
  // computed anew.
  SetGainOrRamp(sound, gain, milliseconds, [id] { Audio_ApplySoundGain(id); });
}

float Audio_GetGain(int32_t id) {
  if (!AudioEnabled()) return 0.0f;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    return voice ? voice->gain : 0.0f;
  }
  const AudioSound* sound = Audio_GetSound(id);
  return sound ? sound->gain : 0.0f;
}

float Audio_GetSoundBaseGain(int32_t soundId) {
  if (AudioOff()) return 1.0f;
  const AudioSound* sound = Audio_GetSound(soundId);
  // Falls back to 1, which is neutral in a product, whereas Audio_GetGain answers 0 for an unknown
  // id.
  return sound ? sound->gain : 1.0f;
}

void Audio_SetPitch(int32_t id, float pitch) {
  if (AudioOff() || !AudioEnabled()) return;
  // The order also deals with NaN: fmax returns its other argument, so NaN ends up as kMinPitch.
  pitch = std::fmin(std::fmax(pitch, kMinPitch), kMaxPitch);
  if (Audio_IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    voice->pitch = pitch;  // the sound's and the emitter's pitch are not multiplied in
    if (voice->sourceIndex >= 0) alSourcef(Audio_SourceOf(voice), AL_PITCH, pitch);
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  sound->pitch = pitch;
  for (AudioVoice* voice : g_Audio.voices) {
    // Works on the source alone: the voices' own pitch fields are left as they were, so
    // Audio_GetPitch on a voice still returns its earlier value.
    if (!voice || voice->soundId != id || !voice->active || voice->stopping != 0) continue;
    const float emitterPitch = voice->emitter ? voice->emitter->pitch : 1.0f;
    alSourcef(Audio_SourceOf(voice), AL_PITCH, pitch * emitterPitch);
  }
}

float Audio_GetPitch(int32_t id) {
  if (!AudioEnabled()) return 1.0f;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    return voice ? voice->pitch : 1.0f;
  }
  const AudioSound* sound = Audio_GetSound(id);
  return sound ? sound->pitch : 1.0f;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
  if (AudioOff() || !AudioEnabled()) return;
  if (seconds < 0.0f) seconds = 0.0f;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    if (voice->ogg) {
      // A streamed voice holds only part of its sound in AL buffers, so the Ogg engine has to do
      // the seek; other voices move by the source offset.
      AudioOgg_Seek(voice->sourceIndex, seconds);
    } else if (AudioVoice_IsPlaying(voice)) {
      alSourcef(Audio_SourceOf(voice), AL_SEC_OFFSET, seconds);
      Audio_CheckALError("Set track position failed");
    }
    return;
  }
  if (Audio_IsQueueId(id)) {
    DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (id < 0 || !sound) return;
  // New voices of the sound start there; voices already playing are not moved.
  if (seconds < Audio_GetSoundLength(id)) sound->startOffset = seconds;
}

float Audio_GetTrackPos(int32_t id) {
  if (AudioOff() || !AudioEnabled() || id < 0) return 0.0f;
  AudioVoice* voice = nullptr;
  if (Audio_IsVoiceId(id)) {
    voice = Audio_FindVoice(id);
  } else if (Audio_IsQueueId(id)) {
    voice = Audio_FindVoiceForSound(id);
  } else {
    const AudioSound* sound = Audio_GetSound(id);
    // For a plain sound id this is the offset new voices start from, not the position of one that
    // is playing.
    return sound ? sound->startOffset : 0.0f;
  }
  if (!voice) return 0.0f;
  AudioSound* sound = Audio_GetSound(voice->soundId);
  if (!sound) return 0.0f;
  const uint32_t source = Audio_SourceOf(voice);
  if (!voice->ogg) {
    float offset = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &offset);
    return offset;
  }
  if (voice->stopped) return 0.0f;
  // The rate is the divisor further down. It is filled in on demand and tested again before use,
  // in case it is still not known.
  if (sound->sampleRate <= 0) AudioOgg_GetSoundInfo(sound);
  ALint offset = 0;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  Audio_CheckALError("Audio_GetTrackPos");
  int32_t finishedBlocks = 0;
  uint32_t channelSource = 0;
  float channelStart = 0.0f;
  if (!AudioOgg_ChannelPosition(voice->sourceIndex, voice->syncGroup, &finishedBlocks,
                                &channelSource, &channelStart) ||
      sound->sampleRate <= 0)
    return 0.0f;
  ALint processed = 0;
  alGetSourcei(channelSource, AL_BUFFERS_PROCESSED, &processed);
  const int32_t channels = sound->channels > 0 ? sound->channels : 1;
  const int64_t blocks = int64_t(finishedBlocks) + processed;
  // Blocks are turned into frames at two bytes a sample: stereo has 16384 / 4 = 4096 frames a
  // block. Ten finished and two processed blocks with an offset of 1000 make 50152 frames, about
  // 1.137 s at 44100 Hz, to which the channel's start time is added.
  const int64_t samples = blocks * (kOggBlockBytes / (channels * 2)) + offset;
  float seconds = float(double(samples) / sound->sampleRate) + channelStart;
  if (sound->length > 0.0f && seconds > sound->length)
    seconds = voice->loop ? std::fmod(seconds, sound->length) : sound->length;
  return seconds;
}

float Audio_GetSoundLength(int32_t id) {
  if (AudioOff() || !AudioEnabled()) return -1.0f;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return -1.0f;
    id = voice->soundId;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return -1.0f;
  // The length is worked out once and cached in the sound; 0 or less means not yet known.
  if (sound->length > 0.0f) return sound->length;
  if (!sound->IsOgg()) {
    if (sound->alBuffer != 0 && sound->alBuffer != 0xFFFFFFFFu) {
      // Clears an older error, so that the test after the queries speaks for these four calls.
      alGetError();
      ALint size = 0, bits = 0, channels = 0, frequency = 0;
      alGetBufferi(sound->alBuffer, AL_SIZE, &size);
      alGetBufferi(sound->alBuffer, AL_BITS, &bits);
      alGetBufferi(sound->alBuffer, AL_CHANNELS, &channels);
      alGetBufferi(sound->alBuffer, AL_FREQUENCY, &frequency);
      if (alGetError() != AL_NO_ERROR) return -1.0f;
      if (channels > 0 && bits >= 8 && frequency > 0) {
        // Bytes to frames: 176400 bytes of 16-bit stereo are 44100 frames, one second at 44100 Hz.
        // Testing bits >= 8 above keeps bits / 8 from being 0.
        const int32_t frames = size / channels / (bits / 8);
        sound->length = float(frames) / float(frequency);
      }
    }
  } else {
    AudioOgg_GetSoundInfo(sound);
  }
  return sound->length;
}

int32_t Audio_ChannelCountFor(int32_t requested) {
  const int32_t m = requested < 2 ? 2 : requested;
  return m + m % 4;
}

void Audio_SetChannelCount(int32_t requested) {
  if (!AudioEnabled()) return;
  const int32_t count = Audio_ChannelCountFor(requested);
  // An unchanged count returns early; otherwise everything playing would be cut off for nothing.
  if (count == int32_t(g_Audio.sources.size())) return;
  DebugConsole->Output("Audio setting channel count to %d\n", count);
  Audio_StopAll(true);
  Audio_ReleaseSources();
  Audio_CreateSources(count);
}

void Audio_ReleaseSources() {
  // The Ogg engine is shut down before the sources it streams to are deleted.
  AudioOgg_Quit();
  if (!g_Audio.sources.empty()) {
    // Detaching first leaves no buffer tied to a source, as AL refuses to delete a buffer that is
    // still attached.
    for (uint32_t source : g_Audio.sources) alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(int32_t(g_Audio.sources.size()), g_Audio.sources.data());
    g_Audio.sources.clear();
  }
  // No emitter may keep a reference to a deleted voice.
  for (AudioEmitter* emitter : g_Audio.emitters) {
    if (!emitter) continue;
    for (int32_t i = 0; i < emitter->voiceCount; ++i) emitter->voices[i] = nullptr;
  }
  // Queues refer to their voice as well, so this pointer is cleared before the voices are deleted
  // below.
  for (AudioSound* queue : g_Audio.queues)
    if (queue) queue->queueVoice = nullptr;
  for (AudioVoice* voice : g_Audio.voices) delete voice;
  g_Audio.voices.clear();
}
