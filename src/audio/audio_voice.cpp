// Voices: choosing one for each play (reuse, growth up to the source count, stealing by
// priority), starting it on its source or on the Ogg engine, and stopping, pausing and
// resuming it.
#include <cstring>

#include "audio/al/al.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "data/save_area.h"
#include "run/misc_builtins.h"

using namespace kval;

// The overlay's one flag word, under the name the audio manager uses.
uint32_t& g_AudioDebugFlags = g_DebugOverlayFlags;

namespace {

// Far below ordinary priorities, so a voice on its way out is the first to be stolen.
constexpr float kStoppingPriority = -1e9f;

// Starts as AL_INITIAL so that a query that writes nothing reads as a source that never played.
ALint SourceState(uint32_t source) {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// RemoveVoice clears the link just when it finds the voice in its array, so the link is cleared
// here as well. A voice reused with an old link would follow the wrong emitter.
void DetachFromEmitter(AudioVoice* voice) {
  if (voice->emitter) voice->emitter->RemoveVoice(voice);
  voice->emitter = nullptr;
}

// An Ogg play may only use the channels the Ogg engine serves.
bool SlotFits(size_t slot, bool ogg) {
  // With 8 Ogg channels, an Ogg play may use slots 0 to 7, while other plays may use any slot.
  return !ogg || int32_t(slot) < AudioOgg_ChannelCount();
}

// The fields every play gives its voice.
void BeginVoice(AudioVoice* voice, int32_t soundId, int32_t loops, double priority) {
  // Each play takes a new number, so an id from an earlier play does not match the voice record
  // once it is reused.
  voice->voiceId = g_Audio.nextVoiceId++;
  voice->soundId = soundId;
  voice->gain = 1.0f;
  // Ends a ramp left by the previous play, which the tick would otherwise carry on with.
  voice->rampEndTime = 0;
  voice->listenerMask = g_DefaultListenerMask;
  // The count is used as a flag: 3 loops without end just as 1 does, while 0 and negative values
  // play once.
  voice->loop = loops > 0;
  voice->priority = float(priority);
}

// The sound of a play, or the failure value the caller returns.
AudioSound* SoundForPlay(int32_t soundId, int32_t missingGroupResult, int32_t* failure) {
  AudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    // A missing sound gives 0 to the caller whatever it asked for; the caller's own value is used
    // for an unloaded group.
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    *failure = 0;
    return nullptr;
  }
  if (!g_AudioGroups.IsLoaded(sound->audioGroup)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId),
                         sound->audioGroup);
    *failure = missingGroupResult;
    return nullptr;
  }
  return sound;
}

}  // namespace

// Does its work once per sound. If the file is not found the path stays null, so the next play
// looks again.
void Audio_ResolveStreamPath(AudioSound* sound) {
  if (!sound || sound->resolvedPath || !sound->fileName) return;
  char path[1024];
  LoadSave_MakeBundlePath(path, int32_t(sizeof path), sound->fileName);
  if (path[0] == '\0' || !LoadSave_BundleFileExists(sound->fileName)) return;
  const size_t n = std::strlen(path);
  sound->resolvedPath = static_cast<char*>(KV_ALLOC(n + 1));
  std::memcpy(sound->resolvedPath, path, n + 1);
}

// Picks a voice but does not start it, and the record may still carry the last play's values, so
// callers run BeginVoice next. The order is a queue's own voice, a free or finished one, a new
// one, then a stolen one. Null means that nothing could be had.
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  if (AudioOff()) return nullptr;
  AudioSound* sound = Audio_GetSound(soundId);
  const bool ogg = sound && sound->IsOgg();
  // A play queue must come back to the voice whose source holds its queued buffers.
  if (sound && sound->queueFlag)
    if (AudioVoice* voice = Audio_FindVoiceForSound(soundId)) return voice;

  std::vector<AudioVoice*>& voices = g_Audio.voices;
  for (size_t i = 0; i < voices.size(); ++i) {
    AudioVoice* voice = voices[i];
    if (!voice || !SlotFits(i, ogg)) continue;
    const uint32_t source = Audio_SourceOf(voice);
    if (Audio_IsQueueId(voice->soundId)) {
      ALint queued = 0;
      alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
      // Buffers are still waiting on this source, so it is passed over even when the voice is
      // inactive.
      if (queued > 0) continue;
    }
    if (!voice->active) return voice;
    if (!voice->ogg) {
      const ALint state = SourceState(source);
      // A voice that ran to its end is still marked active; this is one of the places where that
      // is noticed and the voice released.
      if (state == AL_STOPPED || state == AL_INITIAL) {
        AudioVoice_Reset(voice);
        return voice;
      }
      continue;
    }
    // An Ogg voice that was told to stop can be taken over at once by another Ogg play. Other
    // plays have to wait until it is no longer active.
    if (voice->stopped && ogg && voice->stopping == 0) {
      DetachFromEmitter(voice);
      return voice;
    }
  }

  // The slot number doubles as the source index, so voices are appended and the fourth one gets
  // index 3.
  if (int32_t(voices.size()) < g_Audio.voiceLimit && SlotFits(voices.size(), ogg)) {
    auto* voice = new AudioVoice();
    voice->sourceIndex = int32_t(voices.size());
    voices.push_back(voice);
    return voice;
  }

  // Steal the voice of lowest priority below the new one; the first wins a tie. A WAV
  // play never takes an Ogg voice.
  AudioVoice* chosen = nullptr;
  for (size_t i = 0; i < voices.size(); ++i) {
    AudioVoice* voice = voices[i];
    if (!voice || !SlotFits(i, ogg)) continue;
    if (voice->ogg && !ogg) continue;
    // An equal priority is not enough. For a new play of 10 against voices of 10, 5 and 5, the
    // first 5 is taken; against voices all at 10 the play gets none.
    if (voice->priority >= priority) continue;
    if (!chosen || voice->priority < chosen->priority) chosen = voice;
  }
  if (!chosen) return nullptr;
  AudioVoice_Stop(chosen, true);
  // Needed for Ogg voices, because their stop returns before the reset that would detach them.
  DetachFromEmitter(chosen);
  return chosen;
}

// Returns the new voice id, 0 when the sound does not exist, or -1 when audio is off, the group is
// not loaded or no voice could be had.
int32_t Audio_PlaySoundPlain(int32_t soundId, double priority, int32_t loops) {
  if (AudioOff() || !AudioEnabled()) return -1;
  int32_t failure = -1;
  AudioSound* sound = SoundForPlay(soundId, -1, &failure);
  if (!sound) return failure;
  AudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
  if (!voice) return -1;
  const uint32_t source = Audio_SourceOf(voice);
  // A play queue plays once at a time.
  if (Audio_IsQueueId(soundId) && SourceState(source) == AL_PLAYING) return -1;
  // Reads away errors left by earlier calls, so that the message after the start is about this
  // play.
  if (ALenum error = alGetError()) DebugConsole->Output("Error before playing sample %d\n", error);
  BeginVoice(voice, soundId, loops, priority);
  alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  // Relative to the listener and at distance zero, the sound keeps its level wherever the listener
  // moves.
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  AudioVoice_Start(sound, voice);
  if (ALenum error = alGetError()) DebugConsole->Output("Error playing simple sound %d\n", error);
  return voice->voiceId;
}

// Unlike the plain play, an unloaded group gives 0 here, the same as a missing sound. Audio being
// off or no voice gives -1.
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double reference,
                          double maximum, double factor, int32_t loops, double priority) {
  if (AudioOff() || !AudioEnabled()) return -1;
  int32_t failure = 0;
  AudioSound* sound = SoundForPlay(soundId, 0, &failure);
  if (!sound) return failure;
  AudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
  if (!voice) return -1;
  const uint32_t source = Audio_SourceOf(voice);
  BeginVoice(voice, soundId, loops, priority);
  if (alGetError()) DebugConsole->Output("Error prior to playing sample\n");
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  if (alGetError()) DebugConsole->Output("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, float(maximum));
  alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModel());
  if (alGetError()) DebugConsole->Output("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, float(reference));
  alSourcef(source, AL_ROLLOFF_FACTOR, float(factor));
  alSource3f(source, AL_POSITION, float(x), float(y), float(z));
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  if (alGetError()) DebugConsole->Output("Error updating sample position\n");
  AudioVoice_Start(sound, voice);
  return voice->voiceId;
}

// Plays through an active emitter and returns the voice id, with the same failure values as
// Audio_PlaySoundAt plus -1 for a bad or inactive emitter.
int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loops, double priority) {
  if (AudioOff() || !AudioEnabled()) return -1;
  if (ALenum error = alGetError())
    DebugConsole->Output("Error prior to playing sample 2 %d\n", error);
  if (emitterIndex < 0 || size_t(emitterIndex) >= g_Audio.emitters.size()) return -1;
  AudioEmitter* emitter = g_Audio.emitters[size_t(emitterIndex)];
  if (!emitter || !emitter->active) {
    DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n",
                         emitterIndex);
    return -1;
  }
  int32_t failure = 0;
  AudioSound* sound = SoundForPlay(soundId, 0, &failure);
  if (!sound) return failure;
  AudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
  if (!voice) return -1;
  BeginVoice(voice, soundId, loops, priority);
  emitter->AddVoice(voice);  // the voice takes the emitter's listener mask
  if (ALenum error = alGetError())
    DebugConsole->Output("Error prior to playing sample %d\n", error);
  const uint32_t source = Audio_SourceOf(voice);
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
  alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModel());
  // The voice's own gain is left out because BeginVoice has just set it to 1, so this equals what
  // the tick will send.
  alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
  alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
  alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
  alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
  AudioVoice_Start(sound, voice);
  if (ALenum error = alGetError()) DebugConsole->Output("Error playing sample %d\n", error);
  return voice->voiceId;
}

// Takes no voice from the table: the Ogg engine gets -1 in place of a source index and its answer
// is returned as it is. A missing sound gives -1 here, not 0.
int32_t Audio_PlaySoundInSyncGroup(int32_t group, int32_t soundId) {
  if (AudioOff() || !AudioEnabled()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!sound->IsOgg()) {
    DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!g_AudioGroups.IsLoaded(sound->audioGroup)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId),
                         sound->audioGroup);
    return -1;
  }
  Audio_ResolveStreamPath(sound);
  return AudioOgg_PlaySound(-1, sound, false, 0.0f, 1, group);
}

// Expects the source's gain, pitch and position to be set already. The voice becomes active only
// if one of the three ways of starting worked.
bool AudioVoice_Start(AudioSound* sound, AudioVoice* voice) {
  if (AudioOff() || !sound || !voice) return false;
  const uint32_t source = Audio_SourceOf(voice);
  const bool ogg = sound->IsOgg();
  bool started = false;
  if (sound->queueFlag) {
    // The queue's buffers are already on the source, so no buffer is attached here.
    alSourcePlay(source);
    started = true;
  } else if (ogg) {
    if (sound->streamed) Audio_ResolveStreamPath(sound);
    // The last -1 means that the play belongs to no sync group.
    started = AudioOgg_PlaySound(voice->sourceIndex, sound, voice->loop, sound->startOffset,
                                 voice->listenerMask, -1) != -1;
  } else if (sound->alBuffer != 0 && sound->alBuffer != 0xFFFFFFFFu) {
    alSourcei(source, AL_BUFFER, ALint(sound->alBuffer));
    alBufferDebugName(sound->alBuffer, sound->fileName);
    if (alGetError()) DebugConsole->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice->loop);
    // The call names no source, so the mask has to be set right before the play it is meant for.
    alSetPlayMask(voice->listenerMask);
    alSourcePlay(source);
    // Starting a source rewinds it, so the sound's start offset is set once it plays.
    if (sound->startOffset > 0.0f) {
      alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
      Audio_CheckALError("set track position offset failed");
    }
    started = true;
  }
  if (started) {
    voice->stopped = 0;
    voice->ogg = ogg;
    voice->active = 1;
  } else {
    // The emitter play attaches the voice before starting it, so a failed start has to undo that.
    DetachFromEmitter(voice);
  }
  return started;
}

// An immediate stop ends the sound now; the gentle one mutes it and lets the tick finish the job.
void AudioVoice_Stop(AudioVoice* voice, bool immediate) {
  if (AudioOff() || !voice) return;
  // Idle voices are left alone, except those of a play queue, whose source may still hold buffers.
  if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
  const uint32_t source = Audio_SourceOf(voice);
  if (immediate) {
    voice->stopped = 1;
    AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->IsOgg()) {
      AudioOgg_Stop(voice->sourceIndex);  // the engine's tick frees the voice
      return;
    }
    alSourceStop(source);
    if (ALenum error = alGetError())
      DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
    AudioVoice_Reset(voice);
    return;
  }
  // A second gentle stop changes nothing, so repeated calls cannot put off the end.
  if (voice->stopping == 0) {
    voice->stopping = 1;
    voice->gain = 0.0f;
    voice->priority = kStoppingPriority;
    alSourcef(source, AL_GAIN, 0.0f);
  }
}

// Frees the voice for reuse but keeps its sound id, which the queue hook is given and which later
// queue checks read.
void AudioVoice_Reset(AudioVoice* voice) {
  if (!voice) return;
  voice->active = 0;
  voice->stopping = 0;
  voice->stopped = 0;
  DetachFromEmitter(voice);
  // Runs before the buffer is taken off, because setting buffer 0 also empties the source's queue.
  Call(g_AudioQueueHooks.ProcessQueueBuffers, voice, voice->soundId, true);
  alSourcei(Audio_SourceOf(voice), AL_BUFFER, 0);
}

// An id in the voice range stops that one play; otherwise it is a sound id and all its voices not
// yet stopped are silenced.
void Audio_StopSound(int32_t id) {
  if (AudioOff() || !AudioEnabled()) return;
  if (Audio_IsVoiceId(id)) {
    AudioVoice_Stop(Audio_FindVoice(id), false);
    return;
  }
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == id && !voice->stopped) AudioVoice_Stop(voice, false);
}

void Audio_StopAll(bool immediate) {
  if (AudioOff() || !AudioEnabled()) return;
  for (AudioVoice* voice : g_Audio.voices) AudioVoice_Stop(voice, immediate);
}

namespace {
// The guards shared by pause and resume: the voice's sound must still exist.
bool CanPauseOrResume(const AudioVoice* voice) {
  return !AudioOff() && voice && voice->active && Audio_GetSound(voice->soundId);
}

// Looking up a voice id skips voices in a gentle stop, while the loop over a sound id includes
// them.
template <typename F>
void ForSoundOrVoice(int32_t id, F&& action) {
  if (AudioOff() || !AudioEnabled()) return;
  if (Audio_IsVoiceId(id)) {
    if (AudioVoice* voice = Audio_FindVoice(id)) action(voice);
    return;
  }
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == id) action(voice);
}

template <typename F>
void ForActiveVoices(F&& action) {
  if (AudioOff() || !AudioEnabled()) return;
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->active) action(voice);
}
}  // namespace

void Audio_PauseVoice(AudioVoice* voice) {
  if (!CanPauseOrResume(voice)) return;
  if (voice->ogg) {
    AudioOgg_Pause(voice->sourceIndex);
    return;
  }
  const uint32_t source = Audio_SourceOf(voice);
  // A source that has finished or is already paused is left as it is.
  if (SourceState(source) != AL_PLAYING) return;
  alSourcePause(source);
  if (ALenum error = alGetError())
    DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(AudioVoice* voice) {
  if (!CanPauseOrResume(voice)) return;
  if (voice->ogg) {
    AudioOgg_Resume(voice->sourceIndex);
    return;
  }
  const uint32_t source = Audio_SourceOf(voice);
  // Playing a source that is already playing would start it again from the beginning, so anything
  // not paused is left alone.
  if (SourceState(source) != AL_PAUSED) return;
  alSetPlayMask(voice->listenerMask);
  alSourcePlay(source);
  if (ALenum error = alGetError())
    DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
  ForSoundOrVoice(id, Audio_PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
  ForSoundOrVoice(id, Audio_ResumeVoice);
}
void Audio_PauseAll() {
  ForActiveVoices(Audio_PauseVoice);
}
// Resumes every active voice that is paused, including those paused one by one earlier.
void Audio_ResumeAll() {
  ForActiveVoices(Audio_ResumeVoice);
}

// A voice in a gentle stop is no longer found, so its id counts as finished from the moment of the
// stop call.
AudioVoice* Audio_FindVoice(int32_t voiceId) {
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->active && voice->stopping == 0 && voice->voiceId == voiceId) return voice;
  return nullptr;
}

// Does not ask for an active voice. That lets a play queue find its voice again after it went
// idle.
AudioVoice* Audio_FindVoiceForSound(int32_t soundId) {
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->stopping == 0 && voice->soundId == soundId) return voice;
  return nullptr;
}

// Paused counts as playing. For an Ogg sound an active voice is enough.
bool AudioVoice_IsPlaying(const AudioVoice* voice) {
  if (!voice || !voice->active) return false;
  const AudioSound* sound = Audio_GetSound(voice->soundId);
  if (!sound) return false;
  if (sound->IsOgg()) return true;
  const ALint state = SourceState(Audio_SourceOf(voice));
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool AudioVoice_IsPaused(const AudioVoice* voice) {
  return voice && voice->active && SourceState(Audio_SourceOf(voice)) == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
  if (AudioOff() || !AudioEnabled()) return false;
  if (Audio_IsVoiceId(id)) return AudioVoice_IsPlaying(Audio_FindVoice(id));
  // One playing voice of the sound is enough; voices in a gentle stop do not count.
  for (const AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == id && voice->stopping == 0 && AudioVoice_IsPlaying(voice))
      return true;
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (AudioOff() || !AudioEnabled()) return false;
  if (Audio_IsVoiceId(id)) return AudioVoice_IsPaused(Audio_FindVoice(id));
  for (const AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == id && AudioVoice_IsPaused(voice)) return true;
  return false;
}

// ---- Sync groups: the Ogg engine owns them ----

int32_t Audio_CreateSyncGroup(bool looping) {
  // The group number is the Ogg engine's own, and the calls below hand it back unchanged. With
  // audio off there is no group and the result is -1.
  if (AudioOff()) return -1;
  const int32_t group = AudioOgg_CreateSyncGroup(looping);
  Audio_CheckALError("Audio_CreateSyncGroup");
  return group;
}

void Audio_DestroySyncGroup(int32_t group) {
  if (!AudioOff()) AudioOgg_DestroySyncGroup(group);
}
void Audio_StartSyncGroup(int32_t group) {
  if (!AudioOff()) AudioOgg_PlaySyncGroup(group);
}
void Audio_StopSyncGroup(int32_t group) {
  if (!AudioOff()) AudioOgg_StopSyncGroup(group);
}
void Audio_PauseSyncGroup(int32_t group) {
  if (!AudioOff()) AudioOgg_PauseSyncGroup(group);
}
void Audio_ResumeSyncGroup(int32_t group) {
  if (!AudioOff()) AudioOgg_ResumeSyncGroup(group);
}
bool Audio_IsSyncGroupPlaying(int32_t group) {
  if (AudioOff() || !AudioEnabled()) return false;
  return AudioOgg_IsSyncGroupPlaying(group);
}
double Audio_GetSyncGroupTrackPos(int32_t group) {
  // With audio off the position is -1, which cannot be mistaken for the start of a track.
  if (AudioOff()) return -1.0;
  return AudioOgg_GetSyncGroupTrackPosition(group);
}
void Audio_SetSyncGroupDebug(int32_t group) {
  if (AudioOff()) return;
  // Replaces the whole flag word shared with the debug overlay, so other bits set there are lost.
  // Group -1 clears it.
  g_AudioDebugFlags = group == -1 ? 0 : 32;
  AudioOgg_SetDebugSyncGroup(group);
}
