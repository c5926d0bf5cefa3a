// Fuzz target of the audio chunk readers and the audio group file: any bytes as a game
// file whose SOND, AGRP and AUDO chunks go to their readers as the walk hands them over;
// the sounds are prepared and played, and the same bytes are then loaded as a group
// file. The image is an exact-size heap block, so a read past its end is caught.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/game_image.h"
#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "core/thread.h"
#include "data/save_area.h"
#include "run/command_line.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

kval::ALCdevice_struct* g_device = nullptr;
std::string g_groupFile;

void Setup() {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  g_device = new kval::ALCdevice_struct();
  g_device->format = kval::AL_FORMAT_STEREO16;
  kval::aluInitPanning(g_device);
  char dir[] = "/tmp/kv_audio_fuzz_XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  SaveArea_SetBundleDirectory(dir);
  g_groupFile = std::string(dir) + "/audiogroup1.dat";
  g_GameDataHooks.AudioSystemEnabled = [] { return true; };
  g_AudioEnabled = true;
}

void WriteGroupFile(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_groupFile.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void PlayAndMix() {
  const int32_t n = Audio_GetSoundCount();
  for (int32_t i = 0; i < n && i < 8; ++i) Audio_PlaySoundPlain(i, 1, i & 1);
  int16_t out[256 * 2];
  kval::ALCdevice_Render(g_device, out, 256);
  Audio_Tick();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kval;
  if (!g_device) Setup();
  ALCcontext* context = alcCreateContext(g_device, nullptr);
  alcMakeContextCurrent(context);
  Audio_InitManager();

  uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(bytes, data, size);
  GameImage image;
  image.data = bytes;
  image.length = uint32_t(size);
  uint32_t position = 8;
  ChunkHeader header;
  uint8_t* chunk = nullptr;
  bool damaged = false;
  while (size >= 8 && GameData_NextChunk(image, &position, &header, &chunk, &damaged)) {
    if (header.tag == ChunkTag("SOND")) Audio_Load(chunk, header.length, image);
    if (header.tag == ChunkTag("AGRP")) AudioGroup_Load(chunk, header.length, image);
    if (header.tag == ChunkTag("AUDO")) Audio_WAVsChunk(chunk, header.length, image);
  }
  Audio_PrepareSounds();
  PlayAndMix();

  WriteGroupFile(data, size);
  if (g_AudioGroups.Load(1)) {
    CThread* thread = g_AudioGroups.GetGroup(1)->thread;
    while (thread && thread->running) std::this_thread::sleep_for(std::chrono::microseconds(50));
    Audio_Tick();
    PlayAndMix();
    g_AudioGroups.Unload(1);
    for (int i = 0; i < 4; ++i) Audio_Tick();
  }

  Audio_Shutdown();
  alGetError();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  free(bytes);
  return 0;
}
