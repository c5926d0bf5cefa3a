// Audio groups: loading, unloading and the state each group is in.
#include "audio/audio_group.h"

#include <cstdio>
#include <cstring>

#include "assets/game_image.h"
#include "audio/al/al_lock.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "data/ds_map.h"
#include "data/save_area.h"
#include "run/async_events.h"

using namespace kval;

namespace {

// Moves audio groups through unloaded, loading, loaded and unloading. Load reads and checks the
// group file, binds its sounds to the image and leaves their preparation to a thread; Unload stops
// the voices. Both return early, and Tick completes them: it marks the group loaded and posts the
// event once the thread has ended, or frees the image once the group is silent. Sounds point
// straight into the image, so it has to outlive their use. Group 0 has no file here and always
// counts as loaded.
constexpr int32_t kEventAudioGroupLoaded = 72;
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

void LogState(const AudioGroup* group) {
  // The mask keeps the index within the four names.
  DebugConsole->Output("Audio group %d -> %s\n", group->index, kStateNames[group->state & 3]);
}

int32_t LoadThreadProc(CThread* thread) {
  Audio_LoadGroupSounds(static_cast<AudioGroup*>(thread->argument)->index);
  return 0;
}

// The group's sounds lose their buffers and every pointer into the group file, whose
// image is then freed.
void ReleaseImage(AudioGroup* group, bool releaseSounds) {
  // Without releaseSounds the sound records are not touched, so a caller may use that when they
  // have already been deleted.
  if (releaseSounds) {
    for (int32_t i = 0; i < group->soundsBound; ++i) {
      AudioSound* sound = group->sounds[i];
      // Must precede the deletion, since AL does not delete a buffer that a source still holds.
      Audio_DetachSoundBuffer(sound);
      AudioSound_DeleteBuffer(sound);
      const uint8_t* begin = group->image;
      const uint8_t* end = begin + group->imageLength;
      // Only pointers into this image are cleared; data a sound holds elsewhere stays. The end is
      // exclusive, one past the last byte.
      if (sound->audioData >= begin && sound->audioData < end) sound->audioData = nullptr;
      if (sound->compressedData >= begin && sound->compressedData < end) {
        sound->compressedData = nullptr;
        sound->compressedSize = 0;
      }
    }
  }
  KV_FREE(group->image);
  group->image = nullptr;
  group->imageLength = 0;
}

}  // namespace

AudioGroup::AudioGroup(int32_t i) : index(i) {}

AudioGroup::~AudioGroup() {
  // The thread works on this group, so it has to end before anything is freed.
  if (thread) thread->Wait();
  delete thread;
  KV_FREE(image);
  KV_FREE(name);
  KV_FREE(sounds);
}

void AudioGroup::AddPrepared() {
  // The loader counts while other code may ask for progress, and this mutex covers both. It
  // belongs to the thread object, which must therefore exist before any sound is prepared.
  MutexLock lock(*thread->termMutex);
  ++soundsPrepared;
  // Whole percent, rounded down: 1 of 3 sounds gives 33.
  progress = soundCount > 0 ? soundsPrepared * 100 / soundCount : 100;
}

int32_t AudioGroup::Progress() {
  MutexLock lock(*thread->termMutex);
  return progress;
}

void Audio_DetachSoundBuffer(const AudioSound* sound) {
  if (!sound || sound->alBuffer == 0 || sound->alBuffer == 0xFFFFFFFFu) return;
  std::vector<uint32_t> holders;
  {
    // The lock covers only the search. Names are collected instead of pointers, so no source
    // record is used after the lock is released.
    ContextLock lock;
    if (!lock.context) return;
    for (uint32_t name : g_Audio.sources) {
      const ALsource* source = LookupSource(lock.context, name);
      if (source && source->buffer && source->buffer->name == sound->alBuffer)
        holders.push_back(name);
    }
  }
  for (uint32_t name : holders) {
    alSourceStop(name);
    alSourcei(name, AL_BUFFER, 0);
  }
}

void AudioGroupManager::SetCount(int32_t count) {
  Clear();
  for (int32_t i = 0; i < count; ++i) groups_.push_back(new AudioGroup(i));
}

AudioGroup* AudioGroupManager::GetGroup(int32_t g) const {
  if (g < 0 || g >= Count()) return nullptr;
  return groups_[size_t(g)];
}

void AudioGroupManager::AssignSounds(const std::vector<AudioSound*>& sounds) {
  if (groups_.empty()) return;
  for (AudioGroup* group : groups_) {
    if (!group) continue;
    // Starts afresh, so the function can run again on a changed sound list. It has to run before
    // Load, which turns away a group with a count of 0.
    group->soundCount = group->soundsBound = 0;
    KV_FREE(group->sounds);
    group->sounds = nullptr;
  }
  // The first pass counts, so that the second can allocate each array once at its final size. A
  // group without sounds keeps a null array. The arrays refer to the sounds and do not own them.
  for (const AudioSound* sound : sounds)
    if (sound)
      if (AudioGroup* group = GetGroup(sound->audioGroup)) ++group->soundCount;
  for (AudioSound* sound : sounds) {
    if (!sound) continue;
    AudioGroup* group = GetGroup(sound->audioGroup);
    if (!group) continue;
    if (!group->sounds)
      group->sounds =
          static_cast<AudioSound**>(KV_ALLOC_ZERO(sizeof(AudioSound*) * size_t(group->soundCount)));
    if (group->soundsBound < group->soundCount) group->sounds[group->soundsBound++] = sound;
  }
}

bool AudioGroupManager::Load(int32_t g) {
  if (g <= 0 || g >= Count()) return false;
  AudioGroup* group = groups_[size_t(g)];
  if (!group || group->soundCount == 0) return false;
  // Only an unloaded group may start, so a second request during loading returns false and cannot
  // replace the image in use.
  if (group->state != kAudioGroupUnloaded) return false;
  char fileName[128];
  std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", g);
  int32_t size = 0;
  uint8_t* image = LoadSave_ReadBundleFile(fileName, &size);
  if (!image) {
    DebugConsole->Output("Failed to load %s\n", fileName);
    return false;
  }
  // The file must hold the chunk header and the whole chunk it announces.
  const ByteRange file{image, uint32_t(size < 0 ? 0 : size)};
  // The tag is at byte 8, the chunk length at 12 and the data at 16. A length of 100 thus needs a
  // file of at least 116 bytes. A negative size became 0 above and fails here.
  const bool tagged = file.Has(8, 8) && std::memcmp(image + 8, "AUDO", 4) == 0;
  const uint32_t chunkLength = tagged ? file.U32(12) : 0;
  if (!tagged || chunkLength == 0 || !file.Has(16, chunkLength)) {
    DebugConsole->Output("Format error loading %s\n", fileName);
    std::fprintf(stderr, "%s refused: %s\n", fileName,
                 !tagged            ? "bytes 8 to 11 are not the tag AUDO"
                 : chunkLength == 0 ? "the chunk length is 0"
                                    : "the chunk runs past the end of the file");
    KV_FREE(image);
    return false;
  }
  // From here on the group owns the image; the error paths above free it themselves.
  group->image = image;
  group->imageLength = file.length;
  group->state = kAudioGroupLoading;
  LogState(group);
  group->soundsPrepared = 0;
  group->progress = 0;
  // Binds the sounds to the image before the thread starts, as the thread prepares them from that
  // data.
  Audio_WAVs(image + 16, chunkLength, image, file.length, g);
  if (!group->thread) group->thread = new CThread();
  if (!group->thread->Start(LoadThreadProc, group, "Audio group load thread", 1))
    Audio_LoadGroupSounds(g);  // no thread to be had: prepare here; the tick sees it ended
  return true;
}

void Audio_LoadGroupSounds(int32_t g) {
  AudioGroup* group = g_AudioGroups.GetGroup(g);
  if (!group) return;
  for (AudioSound* sound : g_Audio.sounds) {
    // Walks the whole sound table and picks by group number. It runs on the load thread, or in the
    // caller when no thread could start.
    if (!sound || sound->audioGroup != g) continue;
    AudioSound_Prepare(sound, g);
    group->AddPrepared();
  }
}

bool AudioGroupManager::Unload(int32_t g) {
  if (g <= 0 || g >= Count()) return false;
  AudioGroup* group = groups_[size_t(g)];
  if (!group || group->state != kAudioGroupLoaded) return false;
  group->state = kAudioGroupUnloading;
  LogState(group);
  // This only asks the voices to stop. The image stays until Tick finds the group silent, so true
  // means that unloading has begun.
  Audio_StopGroupSounds(g);
  return true;
}

bool AudioGroupManager::IsLoaded(int32_t g) const {
  if (g == 0) return true;
  const AudioGroup* group = GetGroup(g);
  return group && group->state == kAudioGroupLoaded;
}

double AudioGroupManager::GetProgress(int32_t g) const {
  if (g == 0) return 100.0;
  AudioGroup* group = GetGroup(g);
  if (!group) return 0.0;
  if (group->state == kAudioGroupLoaded) return 100.0;
  if (group->state != kAudioGroupLoading || !group->thread) return 0.0;
  // Can reach 100 while the group is still loading, because the state changes in a later Tick.
  // IsLoaded is the test for readiness.
  return group->Progress();
}

const char* AudioGroupManager::GetName(int32_t g) const {
  const AudioGroup* group = GetGroup(g);
  return group && group->name ? group->name : "<undefined>";
}

void AudioGroupManager::Tick() {
  for (int32_t g = 1; g < Count(); ++g) {
    AudioGroup* group = groups_[size_t(g)];
    if (!group) continue;
    if (group->state == kAudioGroupUnloading) {
      if (!Audio_IsGroupSilent(g)) continue;  // the gentle stop takes two ticks
      ReleaseImage(group, true);
      group->state = kAudioGroupUnloaded;
      LogState(group);
    } else if (group->state == kAudioGroupLoading) {
      // A thread that never started is not running either, so a group prepared in the caller also
      // passes.
      if (!group->thread || group->thread->running) continue;
      group->state = kAudioGroupLoaded;
      LogState(group);
      // The flag may drop shortly before the thread is really over; waiting makes the object ready
      // for the next load.
      group->thread->Wait();
      const DsMapPair pairs[] = {{"type", 0, "audiogroup_load"}, {"group_id", double(g), nullptr}};
      CreateAsyncEventWithDSMap(DsMap_CreateFromPairs(2, pairs), kEventAudioGroupLoaded);
    }
  }
}

void AudioGroupManager::Clear(bool releaseSounds) {
  for (AudioGroup*& group : groups_) {
    if (!group) continue;
    // The loader may still be reading the image, so it must finish before the image goes.
    if (group->thread) group->thread->Wait();
    if (group->image) ReleaseImage(group, releaseSounds);
    delete group;
    group = nullptr;
  }
  groups_.clear();
}

bool AudioGroup_Load(uint8_t* chunk, uint32_t length, const GameImage& image) {
  TraceConsole->Output("AudioGroup_Load()\n");
  const ByteRange range{chunk, length};
  uint32_t n = range.Has(0, 4) ? range.U32(0) : 0;
  if (!range.Has(4, uint64_t(n) * 4)) {
    DebugConsole->Output("AudioGroup_Load: the group list of %u entries runs past the chunk\n", n);
    // A count too large for the chunk is cut to what fits: 24 bytes hold the count and (24 - 4) /
    // 4 = 5 entries.
    n = length >= 4 ? (length - 4) / 4 : 0;
  }
  if (n == 0) return true;
  g_AudioGroups.SetCount(int32_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = range.U32(4 + 4 * i);
    // Entries are offsets into the whole image, not into the chunk. An entry that is 0 or cannot
    // be read leaves its group unnamed, and GetName then returns a placeholder.
    if (offset == 0 || !image.Has(offset, 4)) continue;
    const char* text = nullptr;
    if (!image.String(image.U32(offset), &text) || !text) continue;
    const size_t len = std::strlen(text);
    char* copy = static_cast<char*>(KV_ALLOC(len + 1));
    std::memcpy(copy, text, len + 1);
    // The group gets its own copy, which its destructor frees, so the name does not depend on the
    // image.
    g_AudioGroups.GetGroup(int32_t(i))->name = copy;
  }
  return true;
}

void Audio_StopGroupSounds(int32_t g) {
  if (AudioOff() || !AudioEnabled()) return;
  for (AudioVoice* voice : g_Audio.voices) {
    if (!voice || !voice->active) continue;
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->audioGroup == g) AudioVoice_Stop(voice, false);
  }
}

void Audio_SetGroupGain(int32_t g, float gain, int32_t milliseconds) {
  for (size_t i = 0; i < g_Audio.sounds.size(); ++i) {
    const AudioSound* sound = g_Audio.sounds[i];
    // A group has no gain of its own: each sound's gain is overwritten, and its index in the table
    // serves as its id.
    if (sound && sound->audioGroup == g) Audio_SetGain(int32_t(i), gain, milliseconds);
  }
}

bool Audio_IsGroupSilent(int32_t g) {
  for (const AudioVoice* voice : g_Audio.voices) {
    // A voice that is still fading out is active and keeps the group from being silent, which
    // holds back the release of the image.
    if (!voice || !voice->active) continue;
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->audioGroup == g) return false;
  }
  return true;
}
