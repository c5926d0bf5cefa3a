// Sounds made at run time: buffer sounds and queued sounds.
#include "audio/audio_buffer_sound.h"

#include <cstring>
#include <vector>

#include "audio/al/al.h"
#include "audio/al/al_lock.h"
#include "audio/al/al_types.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/save_area.h"
#include "run/async_events.h"
#include "vm/runtime_error.h"

using namespace kval;

namespace {

// Keeps three tables of sound records, for buffer sounds, play queues and streams, and makes an id
// by adding a slot number to the base of its band. A queued part is itself a buffer sound:
// Audio_QueueSound makes it and puts its OpenAL buffer on the queue's one voice, and
// Audio_ProcessQueueBuffers or Audio_FreePlayQueue later takes it off, frees it and posts an
// event. A buffer sound raises the count of its data buffer when made and drops it when freed or
// detached. The samples are played in place, so Audio_BufferRelocated has to run whenever their
// block moves.
constexpr int32_t kEventAudioPlayback = 74;
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
constexpr int32_t kBufferSoundStereo = 1;

// A rate out of range is moved to the nearer end, not refused: 0 becomes 1000 and 96000 becomes
// 48000. The length calculation in Audio_CreateBufferSound divides by the result, so it must not
// be zero.
int32_t ClampRate(int32_t rate) {
  return rate < 1000 ? 1000 : rate > 48000 ? 48000 : rate;
}

// Two values stand for no OpenAL buffer: 0, which a stream record gets, and 0xFFFFFFFF, which
// Audio_CreatePlayQueue stores.
bool HasAlBuffer(const AudioSound* sound) {
  return sound->alBuffer != 0 && sound->alBuffer != 0xFFFFFFFFu;
}

// The first empty slot of a table, else `growth` new slots; the slot taken.
size_t TakeSlot(std::vector<AudioSound*>& table, size_t growth) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) return i;
  // With 16 full slots and a growth of 16, the table becomes 32 long and slot 16 is answered. The
  // slot stays null until the caller stores a record, so a second call before that would answer
  // the same one.
  const size_t slot = table.size();
  table.resize(table.size() + growth, nullptr);
  return slot;
}

// Id 100003 with base 100000 is slot 3. The band is checked first, so the subtraction cannot go
// negative; an id outside the band, past the table or on an empty slot gives null.
AudioSound* SlotOf(std::vector<AudioSound*>& table, int32_t id, int32_t base, int32_t end) {
  if (id < base || id >= end) return nullptr;
  const size_t slot = size_t(id - base);
  return slot < table.size() ? table[slot] : nullptr;
}

// The slot must hold a record. Once it is null, SlotOf refuses the id, and TakeSlot may give the
// same slot, and so the same id, to a new sound.
void DestroyInSlot(std::vector<AudioSound*>& table, size_t slot) {
  AudioSound_Destroy(table[slot]);
  delete table[slot];
  table[slot] = nullptr;
}

void PostPlayback(int32_t queueId, int32_t bufferId, bool shutdown) {
  const DsMapPair pairs[3] = {
      {"queue_id", double(queueId), nullptr},
      {"buffer_id", double(bufferId), nullptr},
      {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr},
  };
  CreateAsyncEventWithDSMap(DsMap_CreateFromPairs(3, pairs), kEventAudioPlayback);
}

// Takes the head of the source's queue off, frees the buffer sound it was cut from and
// answers the data buffer of that sound (-1 when no buffer sound owned it).
int32_t UnqueueOne(uint32_t source) {
  // Stays 0 when OpenAL has nothing to take off; the loop then matches no record and the answer is
  // -1.
  ALuint unqueued = 0;
  alSourceUnqueueBuffers(source, 1, &unqueued);
  for (size_t i = 0; i < g_Audio.bufferSounds.size(); ++i) {
    AudioSound* sound = g_Audio.bufferSounds[i];
    if (!sound || sound->alBuffer != unqueued || unqueued == 0) continue;
    // Read before the free, which deletes the record.
    const int32_t bufferId = sound->bufferIndex;
    // The part has left the source by now. A voice made by Audio_QueueSound carries the queue's id
    // and not the part's, so this free does not stop it.
    Audio_FreeBufferSound(kBufferSoundBase + int32_t(i));
    return bufferId;
  }
  return -1;
}

ALint ProcessedCount(uint32_t source) {
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  return processed;
}

// The parts of a queue that have played. The mixer counts a part when it moves on to the
// next one, so a source that ran off the end of its queue (stopped, no current buffer)
// has not counted its last part: it is marked played here, or it would never be
// reported nor freed until the voice is stopped.
ALint PlayedCount(uint32_t source) {
  {
    ContextLock lock;
    ALsource* s = lock.context ? LookupSource(lock.context, source) : nullptr;
    // With three parts queued and two counted, a source that has run dry goes to three here. The
    // state test leaves out a source that is playing or paused, and the queueHead test one that
    // has no queue.
    if (s && s->state == AL_STOPPED && !s->buffer && s->queueHead)
      s->buffersProcessed = s->buffersQueued;
  }
  return ProcessedCount(source);
}

// A source can hold a buffer as its attached one, as its current one or anywhere along its queue,
// so a part still waiting its turn counts as used too.
bool SourceUses(const ALsource* source, const ALbuffer* buffer) {
  if (source->attached == buffer || source->buffer == buffer) return true;
  for (const ALbuffer* b = source->queueHead; b; b = b->queueNext)
    if (b == buffer) return true;
  return false;
}

// Stops every voice whose source mixes the OpenAL buffer.
void StopVoicesUsing(ALuint name) {
  // The voices are gathered under the context lock and stopped after it is released, so
  // AudioVoice_Stop does not run inside the lock or in the middle of the walk over the voices.
  std::vector<AudioVoice*> users;
  {
    ContextLock lock;
    if (!lock.context) return;
    const ALbuffer* buffer = LookupBuffer(lock.context, name);
    if (!buffer) return;
    for (AudioVoice* voice : g_Audio.voices) {
      if (!voice) continue;
      const ALsource* source = LookupSource(lock.context, Audio_SourceOf(voice));
      if (source && SourceUses(source, buffer)) users.push_back(voice);
    }
  }
  for (AudioVoice* voice : users) AudioVoice_Stop(voice, true);
}

}  // namespace

void Buffer_AddAudioRef(IBuffer* buffer) {
  if (buffer) ++buffer->refCount;
}

void Buffer_ReleaseAudioRef(IBuffer* buffer) {
  if (!buffer) return;
  // A release too many must not leave the count at -1: the next sound would bring it only to 0,
  // and Audio_BufferRelocated would pass the buffer over as one without sounds.
  if (--buffer->refCount < 0) {
    DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    buffer->refCount = 0;
  }
}

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset,
                                int32_t length, int32_t channels) {
  if (format != kFormatU8 && format != kFormatS16)
    VM_ThrowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) {
    DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
    return -1;
  }
  const int32_t size = buffer->usedSize;
  if (size == 0) {
    DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n",
                         bufferIndex);
    return -1;
  }
  rate = ClampRate(rate);
  if (channels < 0 || channels > 2)
    VM_ThrowError(
        "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
  if (offset < 0) offset = 0;
  // In 64 bits, so that two large values cannot wrap past the check.
  if (int64_t(offset) + int64_t(length) > int64_t(size)) {
    DebugConsole->Output(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
        "length %d",
        offset, length);
    return -1;
  }
  // A length of 0 asks for the rest: with 1000 bytes in use and an offset of 200 it becomes 800.
  // This follows the range check, which for a length of 0 tests the offset alone.
  if (length == 0) length = size - offset;

  const size_t slot = TakeSlot(g_Audio.bufferSounds, 16);
  auto* sound = new AudioSound();
  // Stored before the OpenAL calls, because the failure paths below undo the work by slot.
  g_Audio.bufferSounds[slot] = sound;
  const int32_t id = kBufferSoundBase + int32_t(slot);

  ALuint name = 0;
  alGenBuffers(1, &name);
  if (Audio_CheckALError("Audio_CreateBufferSound(1)") != AL_NO_ERROR || name == 0) {
    DestroyInSlot(g_Audio.bufferSounds, slot);
    return -1;
  }
  // Set before the upload, so that after a failed upload the record given to AudioSound_Destroy
  // already names the buffer.
  sound->alBuffer = name;
  ALenum alFormat = format == kFormatU8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  if (channels == kBufferSoundStereo)
    alFormat = format == kFormatU8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  // Not copied: the sound plays the buffer's own bytes, kept alive by the in-use count.
  alBufferData(name, alFormat, buffer->data + offset, length, rate);
  if (Audio_CheckALError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
    DestroyInSlot(g_Audio.bufferSounds, slot);
    DebugConsole->Output(
        "audio_create_buffer_sound: can't create buffer from this data - please check the "
        "parameters");
    return -1;
  }
  const int32_t channelCount = channels == kBufferSoundStereo ? 2 : 1;
  const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
  sound->channels = channelCount;
  sound->sampleRate = rate;
  // In seconds: 176400 bytes of 16-bit stereo at 44100 are 176400 / (44100 * 2 * 2) = 1. The
  // three-dimensional kind counts as one channel.
  sound->length = float(double(length) / (double(rate) * channelCount * bytesPerSample));
  sound->bufferIndex = bufferIndex;
  sound->audioGroup = 0;
  // Raised only when nothing can fail any more, so the failure paths above have no count to give
  // back.
  Buffer_AddAudioRef(buffer);
  return id;
}

int32_t Audio_FreeBufferSound(int32_t id) {
  AudioSound* sound = SlotOf(g_Audio.bufferSounds, id, kBufferSoundBase, kPlayQueueBase);
  if (!sound) return 0;
  // The voices stop first, while the record and its samples still stand; then the count drops, and
  // the record goes last.
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == id) AudioVoice_Stop(voice, true);
  // An index of -1 means that Audio_BufferRelocated has already given the count back, so it is not
  // dropped twice. A data buffer that is no longer found gives null, which the release ignores.
  if (sound->bufferIndex >= 0) Buffer_ReleaseAudioRef(Buffer_Get(sound->bufferIndex));
  DestroyInSlot(g_Audio.bufferSounds, size_t(id - kBufferSoundBase));
  return 1;
}

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (channels < 0 || channels > 2)
    VM_ThrowError(
        "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
  rate = ClampRate(rate);
  if (format != kFormatU8 && format != kFormatS16)
    VM_ThrowError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
  const size_t slot = TakeSlot(g_Audio.queues, 1);
  auto* queue = new AudioSound();
  queue->alBuffer = 0xFFFFFFFFu;
  queue->channels = 1;
  queue->length = 0.0f;
  queue->sampleRate = rate;
  queue->queueFormat = format;
  // The kind asked for is kept apart from the channels field, which is 1 for a queue, and is
  // handed to Audio_CreateBufferSound for each part.
  queue->queueChannels = channels;
  // No voice is taken yet; the first Audio_QueueSound does that.
  queue->queueVoice = nullptr;
  queue->queueFlag = 1;
  g_Audio.queues[slot] = queue;
  const int32_t id = kPlayQueueBase + int32_t(slot);
  DebugConsole->Output("create queue %d\n", id);
  return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
  if (AudioOff() || !AudioEnabled()) return -1;
  AudioSound* queue = SlotOf(g_Audio.queues, queueId, kPlayQueueBase, kStreamBase);
  if (!queue) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  // Every part takes its format, rate and channel kind from the queue, since OpenAL expects the
  // buffers queued on one source to share a format.
  const int32_t part = Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate,
                                               offset, length, queue->queueChannels);
  AudioSound* sound = Audio_GetSound(part);
  if (part < kBufferSoundBase || part >= kPlayQueueBase || !sound) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", part);
    return -1;
  }
  // The first part queued takes a voice and sets it up; later parts find it in queueVoice and join
  // the same source.
  if (!queue->queueVoice) {
    AudioVoice* voice = Audio_AllocVoice(queueId, 10.0f);
    if (!voice) return -1;
    voice->voiceId = g_Audio.nextVoiceId++;
    voice->soundId = queueId;
    voice->gain = 1.0f;
    voice->rampEndTime = 0;
    voice->listenerMask = g_DefaultListenerMask;
    voice->loop = 0;
    voice->priority = 10.0f;
    const uint32_t source = Audio_SourceOf(voice);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    // At the origin relative to the listener and with no distance model, the queue sounds the same
    // wherever the listener stands.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    queue->queueVoice = voice;
  }
  const uint32_t source = Audio_SourceOf(queue->queueVoice);
  if (sound->alBuffer != 0) {
    alSourceQueueBuffers(source, 1, &sound->alBuffer);
    if (alGetError() != AL_NO_ERROR)
      DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // OpenAL does not count the buffers of a looping source as processed, so with looping on the
    // parts would be neither reported nor freed.
    alSourcei(source, AL_LOOPING, 0);
  }
  if (alGetError() != AL_NO_ERROR)
    DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return queue->queueVoice->voiceId;
}

void Audio_ProcessQueueBuffers(AudioVoice* voice, int32_t queueId, bool shutdown) {
  if (!voice) return;
  const uint32_t source = Audio_SourceOf(voice);
  // Taken once before the loop, because each unqueue lowers the source's own count. Parts come off
  // the head, so their events are posted in the order in which they were queued.
  const ALint processed = PlayedCount(source);
  for (ALint i = 0; i < processed; ++i) {
    const int32_t bufferId = UnqueueOne(source);
    if (Audio_IsQueueId(voice->soundId)) PostPlayback(queueId, bufferId, shutdown);
  }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
  AudioSound* queue = SlotOf(g_Audio.queues, queueId, kPlayQueueBase, kStreamBase);
  if (!queue) return 0;
  if (AudioVoice* voice = queue->queueVoice) {
    const uint32_t source = Audio_SourceOf(voice);
    // Playing and stopping at once marks every queued buffer as processed.
    alSourcePlay(source);
    alSourceStop(source);
    const ALint processed = ProcessedCount(source);
    for (ALint i = 0; i < processed; ++i) {
      const int32_t bufferId = UnqueueOne(source);
      if (Audio_IsQueueId(voice->soundId)) PostPlayback(queueId, bufferId, true);
    }
    // The parts come off while the voice still has its source; then the voice stops, and the queue
    // record that points to it goes last.
    AudioVoice_Stop(voice, true);
  }
  DestroyInSlot(g_Audio.queues, size_t(queueId - kPlayQueueBase));
  return 1;
}

int32_t Audio_CreateStream(const char* fileName) {
  char path[2048];
  // The empty path doubles as the mark for not found: the save area is tried first, and the bundle
  // only while the path is still empty.
  path[0] = '\0';
  // The save-area rules resolve the name (an empty path: refused), so a script's text
  // never reaches the file system as it stands.
  if (fileName && LoadSave_SaveFileExists(fileName))
    LoadSave_MakeSavePath(path, int32_t(sizeof path), fileName);
  if (path[0] == '\0' && fileName && LoadSave_BundleFileExists(fileName))
    LoadSave_MakeBundlePath(path, int32_t(sizeof path), fileName);
  if (path[0] == '\0') {
    DebugConsole->Output("audio_create_stream : could not file file '%s'\n",
                         fileName ? fileName : "");
    return -1;
  }
  const size_t slot = TakeSlot(g_Audio.streams, 1);
  auto* stream = new AudioSound();
  // Nothing is opened or decoded here. The record holds just the path, and its length stays 0.
  stream->alBuffer = 0;
  stream->channels = 1;
  stream->length = 0.0f;
  stream->streamed = 1;
  stream->compressed = 1;
  stream->fileName = VXStrDup(path);
  stream->resolvedPath = VXStrDup(path);
  g_Audio.streams[slot] = stream;
  const int32_t id = kStreamBase + int32_t(slot);
  DebugConsole->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (id < kStreamBase || id >= kVoiceIdBase) {
    DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  const size_t slot = size_t(id - kStreamBase);
  if (slot >= g_Audio.streams.size()) return -1;
  AudioSound* stream = g_Audio.streams[slot];
  if (!stream) return -1;
  for (AudioVoice* voice : g_Audio.voices)
    if (voice && voice->soundId == id) AudioVoice_Stop(voice, true);
  // The record is marked and not deleted, so its slot stays taken and TakeSlot cannot give the id
  // to another stream. While the record stands, destroying it again answers 1 once more.
  stream->destroyed = 1;
  return 1;
}

void Audio_BufferRelocated(IBuffer* buffer, const uint8_t* oldData, const uint8_t* newData,
                           int32_t newSize) {
  // Only a buffer whose count is raised can have sounds; the others (network buffers
  // among them, which other threads grow) never reach the audio tables.
  if (!buffer || buffer->refCount <= 0 || !oldData || oldData == newData) return;
  if (g_Audio.bufferSounds.empty()) return;
  // The buffer may already have left its table slot (it is being deleted), so its sounds
  // are recognised by where their samples lie: inside the old block.
  const uint8_t* oldEnd = oldData + buffer->size;
  std::vector<int32_t> lost;  // buffer-sound ids whose region does not fit the new block
  {
    // Lost regions are only noted during this walk, because StopVoicesUsing takes the context lock
    // itself.
    ContextLock lock;
    for (size_t i = 0; i < g_Audio.bufferSounds.size(); ++i) {
      AudioSound* sound = g_Audio.bufferSounds[i];
      if (!sound || sound->bufferIndex < 0 || !HasAlBuffer(sound)) continue;
      ALbuffer* b = lock.context ? LookupBuffer(lock.context, sound->alBuffer) : nullptr;
      if (!b || !b->data || b->data < oldData || b->data >= oldEnd) continue;
      // A region of 1024 bytes at offset 4096 needs a new block of at least 5120 bytes; at 5000 it
      // is lost. With no new block, every region found is lost.
      const int64_t offset = b->data - oldData;
      if (newData && offset + b->size <= int64_t(newSize))
        b->data = newData + offset;
      else
        lost.push_back(kBufferSoundBase + int32_t(i));
    }
  }
  // Looked up by id each time, since stopping the voices for one lost part can delete the records
  // of others in the list.
  for (int32_t id : lost) {
    AudioSound* sound = Audio_GetSound(id);
    if (!sound) continue;
    StopVoicesUsing(sound->alBuffer);
    // Stopping a queue's voice may have freed this very part already.
    sound = Audio_GetSound(id);
    if (!sound) continue;
    {
      ContextLock lock;
      if (ALbuffer* b = lock.context ? LookupBuffer(lock.context, sound->alBuffer) : nullptr) {
        // The OpenAL buffer keeps its name but has no samples left, so nothing in it points into
        // the old block.
        b->data = nullptr;
        b->size = 0;
        b->loopStart = b->loopEnd = 0;
      }
    }
    // Uses the pointer passed in, because Buffer_Get may no longer find a buffer that has left its
    // table slot.
    Buffer_ReleaseAudioRef(buffer);
    // Keeps Audio_FreeBufferSound from dropping the count a second time and makes later
    // relocations skip this record.
    sound->bufferIndex = -1;
  }
}
