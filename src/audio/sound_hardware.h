// Sound hardware start-up (the output device and the one context) and the WAV loader
// that turns a RIFF/WAVE image in memory into a buffer pointing into that image.
#pragma once
#include <cstdint>

#include "audio/al/al.h"

class SoundHardware {
 public:
  SoundHardware();
  // Opens the output device and makes the context current, unless "-noaudio" was
  // given. Returns 0.
  int Init();
  // Nothing to do on this platform.
  static void PlatformInit() {}

  float masterGain;
};

// The audio manager's sound hardware object (created by its start-up).
extern SoundHardware* g_SoundHardware;

namespace kval {

// Opens the device and the context once per process; false when already done, when
// exactly one of the two pointers is null, or when nothing could be opened.
bool alutInit(int* argcPointer, char** argv);
// The context alutInit made current (null before).
ALCcontext* alutContext();
// Reads (and so clears) the error word and reports a non-zero one on the debug console.
void ReportALError();
// A buffer over a RIFF/WAVE image, or 0 when the image is refused. The buffer refers to
// the sample bytes inside the image, which must outlive it.
ALuint alutCreateBufferFromFileImage(const void* data, ALsizei size);
// A buffer over 8- or 16-bit PCM of one or two channels, or 0.
ALuint alutCreateBufferFromPCM(const void* data, ALsizei size, int channels, int bits,
                               float frequency);

struct WavCursor {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};
bool Wav_ReadU32(WavCursor* cursor, uint32_t* out);
// Walks a RIFF/WAVE image; every read is bounded by the image. The buffer name, or 0.
ALuint Wav_LoadFromMemory(WavCursor* cursor);

}  // namespace kval
