// Audio groups: sound assets divided into groups, group 0 prepared at start-up with the
// game data file, every other group kept in its own file "audiogroup%d.dat" beside it,
// loaded on a background thread and unloaded on request.
#pragma once
#include <cstdint>
#include <vector>

class CThread;
class Mutex;
struct AudioSound;
struct GameImage;

enum AudioGroupState : int32_t {
  kAudioGroupUnloaded = 0,
  kAudioGroupLoading = 1,
  kAudioGroupLoaded = 2,
  kAudioGroupUnloading = 3,
};

struct AudioGroup {
  explicit AudioGroup(int32_t index);
  ~AudioGroup();
  AudioGroup(const AudioGroup&) = delete;
  AudioGroup& operator=(const AudioGroup&) = delete;

  // Counts one more prepared sound and updates the progress (load thread).
  void AddPrepared();
  int32_t Progress();

  int32_t state = kAudioGroupUnloaded;
  int32_t index;
  int32_t soundCount = 0;
  int32_t soundsBound = 0;
  int32_t soundsPrepared = 0;
  int32_t progress = 0;      // percent
  uint8_t* image = nullptr;  // the whole group file while loading or loaded
  uint32_t imageLength = 0;
  char* name = nullptr;
  CThread* thread = nullptr;  // made at the first load and kept
  AudioSound** sounds = nullptr;
};

class AudioGroupManager {
 public:
  // At exit the sounds and the audio layer may already be gone: only the threads are
  // joined and the records freed.
  ~AudioGroupManager() { Clear(false); }
  void SetCount(int32_t count);
  int32_t Count() const { return int32_t(groups_.size()); }
  AudioGroup* GetGroup(int32_t g) const;
  void AssignSounds(const std::vector<AudioSound*>& sounds);
  bool Load(int32_t g);
  bool Unload(int32_t g);
  bool IsLoaded(int32_t g) const;
  double GetProgress(int32_t g) const;
  const char* GetName(int32_t g) const;
  void Tick();
  // Waits for running load threads and frees the records; with `releaseSounds` the
  // sources holding the groups' buffers are detached and the buffers deleted first.
  void Clear(bool releaseSounds = true);

 private:
  std::vector<AudioGroup*> groups_;
};
extern AudioGroupManager g_AudioGroups;

// The "AGRP" reader.
bool AudioGroup_Load(uint8_t* chunk, uint32_t length, const GameImage& image);
// The body of the load thread: prepares the group's sounds one by one.
void Audio_LoadGroupSounds(int32_t g);
void Audio_StopGroupSounds(int32_t g);
void Audio_SetGroupGain(int32_t g, float gain, int32_t milliseconds);
bool Audio_IsGroupSilent(int32_t g);
// Detaches every source whose buffer is one of the given sound's, so the buffer can go.
void Audio_DetachSoundBuffer(const AudioSound* sound);
