// Fuzz target of the WAV loader: any bytes as a file image. The image is an exact-size
// heap block, so a read past its end is caught; a buffer that loads is mixed once, so
// the loader's sizes must also hold for the mixer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/sound_hardware.h"
#include "core/console.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

kval::ALCdevice_struct* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kval;
  if (!g_device) {
    DebugConsole = OutputConsole = TraceConsole = &g_silent;
    g_device = new ALCdevice_struct();
    aluInitPanning(g_device);
  }
  ALCcontext* context = alcCreateContext(g_device, nullptr);
  alcMakeContextCurrent(context);
  uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(image, data, size);
  ALuint buffer = alutCreateBufferFromFileImage(image, (ALsizei)size);
  if (buffer) {
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    alSourcei(source, AL_LOOPING, size & 1 ? 1 : 0);
    alSourcef(source, AL_PITCH, (float)(size % 7) + 0.5f);
    alSourcePlay(source);
    int16_t out[256 * 2];
    aluMixData(g_device, out, 256);
    aluAdvanceSources(g_device, 256);
  }
  alGetError();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  free(image);
  return 0;
}
