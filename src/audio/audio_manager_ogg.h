// The audio manager's calls into the streamed-Ogg engine, gathered in one place.
// The engine is one global object; these keep its use in one translation unit.
#pragma once
#include <cstdint>

struct AudioSound;
struct AudioVoice;

void AudioOgg_Init(int32_t threads, int32_t channels);
void AudioOgg_Quit();
// Channels the engine serves (the source count rounded down to its thread count); an Ogg
// play gets a voice slot only below it.
int32_t AudioOgg_ChannelCount();
int32_t AudioOgg_PlaySound(int32_t channel, AudioSound* sound, bool loop, float startSeconds,
                           uint32_t listenerMask, int32_t syncGroup);
void AudioOgg_Pause(int32_t channel);
void AudioOgg_Resume(int32_t channel);
void AudioOgg_Seek(int32_t channel, float seconds);
void AudioOgg_Stop(int32_t channel);
void AudioOgg_Tick();
void AudioOgg_GetSoundInfo(AudioSound* sound);
uint32_t AudioOgg_DecompressOgg(AudioSound* sound);
// What a voice's track position needs of its channel: false when the channel is unknown.
bool AudioOgg_ChannelPosition(int32_t channel, int32_t syncGroup, int32_t* finishedBlocks,
                              uint32_t* channelSource, float* startSeconds);

int32_t AudioOgg_CreateSyncGroup(bool looping);
void AudioOgg_DestroySyncGroup(int32_t group);
void AudioOgg_PlaySyncGroup(int32_t group);
void AudioOgg_StopSyncGroup(int32_t group);
void AudioOgg_PauseSyncGroup(int32_t group);
void AudioOgg_ResumeSyncGroup(int32_t group);
bool AudioOgg_IsSyncGroupPlaying(int32_t group);
float AudioOgg_GetSyncGroupTrackPosition(int32_t group);
void AudioOgg_SetDebugSyncGroup(int32_t group);
// Gives the engine the manager's voice-finished routine and stream clean-up.
void AudioOgg_Connect();
