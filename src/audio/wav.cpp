// The RIFF/WAVE walk: "fmt " (PCM only) and "data" are read, every other chunk is
// skipped with its pad byte; every read and skip must fit inside the image.
#include <cstring>

#include "audio/sound_hardware.h"

namespace kval {

namespace {

// Walks a WAV image with a cursor and hands its samples to OpenAL. Each read and skip asks this
// bounds check first and moves the cursor only when it passes, so a cut-off image ends the walk
// with 0. The format chunk must come before the sample chunk, which ends the walk: the buffer is
// made there and later chunks are not looked at. The position is tested first because the unsigned
// subtraction would wrap for a cursor past the end.
bool Has(const WavCursor* c, uint32_t n) {
  return c->position <= c->size && c->size - c->position >= n;
}

bool Skip(WavCursor* c, uint32_t n) {
  if (!Has(c, n)) return false;
  c->position += n;
  return true;
}

bool ReadTag(WavCursor* c, char tag[4]) {
  if (!Has(c, 4)) return false;
  memcpy(tag, c->data + c->position, 4);
  c->position += 4;
  return true;
}

bool ReadU16(WavCursor* c, uint16_t* out) {
  if (!Has(c, 2)) return false;
  const uint8_t* p = c->data + c->position;
  *out = (uint16_t)(p[0] | (p[1] << 8));
  c->position += 2;
  return true;
}

}  // namespace

bool Wav_ReadU32(WavCursor* c, uint32_t* out) {
  if (!Has(c, 4)) return false;
  const uint8_t* p = c->data + c->position;
  *out = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
  c->position += 4;
  return true;
}

ALuint Wav_LoadFromMemory(WavCursor* c) {
  if (!c || !c->data) return 0;
  char tag[4];
  uint32_t riffSize = 0;
  if (!ReadTag(c, tag) || memcmp(tag, "RIFF", 4) != 0) return 0;
  // Read only to step over it: the cursor's own size bounds the walk, not this field.
  if (!Wav_ReadU32(c, &riffSize)) return 0;
  if (!ReadTag(c, tag) || memcmp(tag, "WAVE", 4) != 0) return 0;
  bool haveFormat = false;
  uint16_t formatTag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // Each pass consumes at least the 8 bytes of a chunk header, so chunks of size 0 cannot keep the
  // loop running.
  while (true) {
    uint32_t size = 0;
    if (!ReadTag(c, tag) || !Wav_ReadU32(c, &size)) return 0;
    if (memcmp(tag, "fmt ", 4) == 0) {
      haveFormat = true;
      if (size < 16) return 0;
      uint16_t ignored16;
      uint32_t ignored32;
      if (!ReadU16(c, &formatTag) || !ReadU16(c, &channels) || !Wav_ReadU32(c, &rate) ||
          !Wav_ReadU32(c, &ignored32) || !ReadU16(c, &ignored16) || !ReadU16(c, &bits))
        return 0;
      // A longer format chunk is accepted: size 18 leaves 2 bytes to step over after the 16 just
      // read.
      if (size > 16 && !Skip(c, size - 16)) return 0;
      if (formatTag != 1) return 0;
    } else if (memcmp(tag, "data", 4) == 0) {
      if (!haveFormat) return 0;
      if (!Has(c, size)) return 0;
      return alutCreateBufferFromPCM(c->data + c->position, (ALsizei)size, channels, bits,
                                     (float)rate);
    } else {
      if (!Skip(c, size)) return 0;
    }
    // The next chunk starts at an even distance: a chunk of 5 bytes takes up 6.
    if ((size & 1) && !Skip(c, 1)) return 0;
  }
}

ALuint alutCreateBufferFromFileImage(const void* data, ALsizei size) {
  if (!data || size <= 0) return 0;
  WavCursor cursor{static_cast<const uint8_t*>(data), (uint32_t)size, 0};
  return Wav_LoadFromMemory(&cursor);
}

ALuint alutCreateBufferFromPCM(const void* data, ALsizei size, int channels, int bits,
                               float frequency) {
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR || buffer == 0) return 0;
  ALenum format = 0;
  if (channels == 1 && bits == 8)
    format = AL_FORMAT_MONO8;
  else if (channels == 1 && bits == 16)
    format = AL_FORMAT_MONO16;
  else if (channels == 2 && bits == 8)
    format = AL_FORMAT_STEREO8;
  else if (channels == 2 && bits == 16)
    format = AL_FORMAT_STEREO16;
  if (format == 0) {
    // A refused format leaves no unused buffer behind.
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  // Clamped before the cast, since converting an out-of-range float to an integer is undefined. As
  // a float the limit rounds to 2147483648, so the largest value that reaches the cast is
  // 2147483520. Zero, negative and NaN rates give 0.
  const ALsizei rate = frequency >= 2147483647.0f ? 2147483647
                       : frequency > 0.0f         ? (ALsizei)frequency
                                                  : 0;
  alBufferData(buffer, format, data, size, rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

}  // namespace kval
