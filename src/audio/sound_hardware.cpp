// Sound hardware start-up, the output device and context, and the WAV loader.
#include "audio/sound_hardware.h"

#include "core/console.h"
#include "run/command_line.h"

// Brings up audio output at start-up: Init prepares the platform, then alutInit opens the default
// device and makes a context current on it. Init returns 0 whether or not audio is enabled or the
// device opens.
SoundHardware* g_SoundHardware = nullptr;

SoundHardware::SoundHardware() : masterGain(1.0f) {}

int SoundHardware::Init() {
  if (!g_AudioEnabled) return 0;
  PlatformInit();
  int argc = 0;
  char empty[1] = {'\0'};
  char* argv[1] = {empty};
  kval::alutInit(&argc, argv);
  kval::ReportALError();
  return 0;
}

namespace kval {

namespace {
bool g_alutInitialised = false;
ALCcontext* g_alutContext = nullptr;
}  // namespace

bool alutInit(int* argcPointer, char** argv) {
  if (g_alutInitialised) return false;
  // The two pointers must be both null or both given, which is why Init passes dummies for both.
  if ((argcPointer == nullptr) != (argv == nullptr)) return false;
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return false;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    // Nothing stays open after a failure, and the flag is still false, so a later call can try
    // again.
    alcCloseDevice(device);
    return false;
  }
  alcMakeContextCurrent(context);
  g_alutContext = context;
  g_alutInitialised = true;
  return true;
}

ALCcontext* alutContext() {
  return g_alutContext;
}

void ReportALError() {
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", error, error);
}

}  // namespace kval
