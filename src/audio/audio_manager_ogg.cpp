// Until the streamed-Ogg engine is linked in, every call answers as the engine would for
// a sound it cannot play.
#include "audio/audio_manager_ogg.h"

namespace {
int32_t g_channels = 0;
}

void AudioOgg_Init(int32_t threads, int32_t channels) {
  g_channels = threads > 0 ? channels - channels % threads : 0;
}
void AudioOgg_Quit() {}
int32_t AudioOgg_ChannelCount() { return g_channels; }
int32_t AudioOgg_PlaySound(int32_t, AudioSound*, bool, float, uint32_t, int32_t) { return -1; }
void AudioOgg_Pause(int32_t) {}
void AudioOgg_Resume(int32_t) {}
void AudioOgg_Seek(int32_t, float) {}
void AudioOgg_Stop(int32_t) {}
void AudioOgg_Tick() {}
void AudioOgg_GetSoundInfo(AudioSound*) {}
uint32_t AudioOgg_DecompressOgg(AudioSound*) { return 0; }
bool AudioOgg_ChannelPosition(int32_t, int32_t, int32_t*, uint32_t*, float*) { return false; }
int32_t AudioOgg_CreateSyncGroup(bool) { return -1; }
void AudioOgg_DestroySyncGroup(int32_t) {}
void AudioOgg_PlaySyncGroup(int32_t) {}
void AudioOgg_StopSyncGroup(int32_t) {}
void AudioOgg_PauseSyncGroup(int32_t) {}
void AudioOgg_ResumeSyncGroup(int32_t) {}
bool AudioOgg_IsSyncGroupPlaying(int32_t) { return false; }
float AudioOgg_GetSyncGroupTrackPosition(int32_t) { return -1.0f; }
void AudioOgg_SetDebugSyncGroup(int32_t) {}
void AudioOgg_Connect() {}
