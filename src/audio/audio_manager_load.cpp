// The sound chunk, the embedded audio chunk, and the preparation that makes a loaded
// sound playable. Every offset and size of both chunks is checked against the image
// that holds it; an entry that lies outside leaves its sound without data.
#include <cstring>

#include "assets/game_image.h"
#include "audio/al/al.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "audio/sound_hardware.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"

using namespace kval;

namespace {

constexpr uint32_t kSoundEntryWords = 9;

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(KV_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The text at an offset of the image; null for 0 or for a text that leaves the image.
const char* TextAt(const GameImage& image, uint32_t offset) {
  const char* text = nullptr;
  if (!image.String(offset, &text)) return nullptr;
  return text;
}

}  // namespace

void AudioSound_SetKind(AudioSound* sound, int32_t kind) {
  sound->streamed = sound->compressed = sound->decodedAtLoad = 0;
  if (kind >= 1 && kind <= 100) {
    sound->streamed = 1;  // an Ogg file streamed from the bundle
    sound->compressed = 1;
  } else if (kind == 102) {
    sound->compressed = 1;  // Ogg bytes kept in memory, decoded while playing
  } else if (kind == 103) {
    sound->decodedAtLoad = 1;  // Ogg bytes decoded once into a buffer
  }
  // 101, 0 or below and above 103: WAV data played from a buffer.
}

void AudioSound_LoadFromChunk(AudioSound* sound, const uint8_t* entry, const GameImage& image) {
  sound->fileName = CopyText(TextAt(image, LoadU32(entry + 12)));
  sound->gain = LoadF32(entry + 20);
  sound->pitch = 1.0f;  // the entry's pitch word is not used
  sound->audioIndex = LoadI32(entry + 32);
  sound->audioGroup = LoadI32(entry + 28);
  sound->rampStartGain = sound->rampTargetGain = 0.0f;
  sound->rampStartTime = sound->rampEndTime = 0;
  sound->audioData = nullptr;
  sound->alBuffer = 0;
  sound->length = -1.0f;
  sound->sampleRate = 0;
  sound->channels = 1;
  sound->startOffset = 0.0f;
  AudioSound_SetKind(sound, LoadI32(entry + 4));
  sound->compressedData = nullptr;
  sound->compressedSize = 0;
  sound->resolvedPath = nullptr;
}

bool Audio_Load(uint8_t* chunk, uint32_t length, const GameImage& image) {
  TraceConsole->Output("Audio_Load()\n");
  ByteRange range{chunk, length};
  uint32_t n = range.Has(0, 4) ? range.U32(0) : 0;
  if (!range.Has(4, uint64_t(n) * 4)) {
    DebugConsole->Output("Audio_Load: the sound list of %u entries runs past the chunk\n", n);
    n = length >= 4 ? (length - 4) / 4 : 0;
  }
  // A game file read again (a new game in the same process) starts from no groups: the
  // old groups' threads end and their files go before the sounds they point into.
  g_AudioGroups.Clear();
  for (AudioSound* old : g_Audio.sounds)
    if (old) {
      AudioSound_Destroy(old);
      delete old;
    }
  for (char* name : g_Audio.names) KV_FREE(name);
  g_Audio.sounds.assign(n, nullptr);
  g_Audio.names.assign(n, nullptr);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = range.U32(4 + 4 * i);
    if (offset == 0) continue;
    if (!image.Has(offset, kSoundEntryWords * 4)) {
      DebugConsole->Output("Audio_Load: sound %u lies outside the file, left empty\n", i);
      continue;
    }
    const uint8_t* entry = image.data + offset;
    auto* sound = new AudioSound();
    AudioSound_LoadFromChunk(sound, entry, image);
    g_Audio.sounds[i] = sound;
    g_Audio.names[i] = CopyText(TextAt(image, LoadU32(entry)));
  }
  return true;
}

bool Audio_WAVs(const uint8_t* chunk, uint32_t length, const uint8_t* image, uint32_t imageLength,
                int32_t group) {
  TraceConsole->Output("Audio_WAVs()\n");
  const ByteRange body{const_cast<uint8_t*>(chunk), length};
  const ByteRange whole{const_cast<uint8_t*>(image), imageLength};
  // The table ends at its count or at the end of the chunk, whichever comes first.
  uint32_t entries = body.Has(0, 4) ? body.U32(0) : 0;
  if (!body.Has(4, uint64_t(entries) * 4)) entries = length >= 4 ? (length - 4) / 4 : 0;
  const bool noGroups = g_AudioGroups.Count() == 0;
  for (AudioSound* sound : g_Audio.sounds) {
    if (!sound) continue;
    if (noGroups) sound->audioGroup = 0;
    if (sound->audioGroup != group) continue;
    sound->audioData = nullptr;
    if (sound->audioIndex < 0 || uint32_t(sound->audioIndex) >= entries) continue;
    const uint32_t offset = body.U32(4 + 4 * uint32_t(sound->audioIndex));
    if (offset == 0) continue;
    if (!whole.Has(offset, 4) || !whole.Has(offset + 4, whole.U32(offset))) {
      DebugConsole->Output("Audio_WAVs: the audio of sound entry %d lies outside its file\n",
                           sound->audioIndex);
      continue;
    }
    sound->audioData = const_cast<uint8_t*>(image) + offset;
  }
  return true;
}

bool Audio_WAVsChunk(uint8_t* chunk, uint32_t length, const GameImage& image) {
  return Audio_WAVs(chunk, length, image.data, image.length, 0);
}

void Audio_PrepareSounds() {
  if (AudioOff() || !AudioEnabled()) return;
  g_AudioGroups.AssignSounds(g_Audio.sounds);
  for (AudioSound* sound : g_Audio.sounds)
    if (sound) AudioSound_Prepare(sound, 0);
}

void AudioSound_Prepare(AudioSound* sound, int32_t group) {
  if (AudioOff() || !sound || !sound->audioData) return;
  if (g_AudioGroups.Count() == 0)
    sound->audioGroup = 0;
  else if (sound->audioGroup != group)
    return;
  if (sound->streamed) {
    KV_FREE(sound->resolvedPath);
    sound->resolvedPath = nullptr;  // found in the bundle at the first play
    return;
  }
  const uint32_t size = LoadU32(sound->audioData);
  uint8_t* bytes = sound->audioData + 4;
  if (sound->decodedAtLoad) {
    sound->compressedData = bytes;
    sound->compressedSize = int32_t(size);
    sound->alBuffer = AudioOgg_DecompressOgg(sound);
    if (sound->alBuffer != 0) alBufferOwnsData(sound->alBuffer);
  } else if (sound->compressed) {
    sound->compressedData = bytes;
    sound->compressedSize = int32_t(size);
  } else {
    const ALuint buffer = alutCreateBufferFromFileImage(bytes, ALsizei(size));
    if (alGetError() == AL_NO_ERROR && buffer != 0) sound->alBuffer = buffer;
  }
}

void AudioSound_DeleteBuffer(AudioSound* sound) {
  if (!sound) return;
  if (alIsBuffer(sound->alBuffer)) {
    alDeleteBuffers(1, &sound->alBuffer);
    sound->alBuffer = 0xFFFFFFFFu;
  }
}

void AudioSound_Destroy(AudioSound* sound) {
  if (!sound) return;
  KV_FREE(sound->fileName);
  sound->fileName = nullptr;
  KV_FREE(sound->resolvedPath);
  sound->resolvedPath = nullptr;
  AudioSound_DeleteBuffer(sound);
  sound->queueVoice = nullptr;
}
