// Fuzz target of the in-memory Ogg path: any bytes as a compressed sound, opened through
// the in-memory callbacks, decoded block by block (once plainly, once looping for a
// bounded number of blocks) and measured by the stream information reader. The bytes
// are an exact-size heap block, so a read past their end is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/audio_records.h"
#include "audio/ogg_channel.h"
#include "core/console.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

}  // namespace

// The system decoder keeps a few bytes of some damaged headers that even closing the
// failed stream does not give back: leaks inside that library are not this code's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbisidec.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  if (size > (1u << 20)) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(bytes, data, size);
  AudioSound sound;
  sound.compressed = 1;
  sound.compressedData = bytes;
  sound.compressedSize = (int32_t)size;

  SOggChannel ch;
  ch.Init(0, -1, nullptr, nullptr);  // no AL context: only the PCM halves matter
  ch.sound = &sound;
  for (int pass = 0; pass < 2; ++pass) {
    if (!ch.Open()) break;
    for (int block = 0; block < 64; ++block) {
      if (ch.Decode(pass == 1) == 0) break;
      ch.nextHalf ^= 1;
    }
    if (ch.totalFrames > 0) ov_pcm_seek(&ch.file, ch.totalFrames / 2);
    ch.Decode(false);
    ch.Close();
  }
  ch.Release();
  Ogg_ReadStreamInfo(&sound);
  free(bytes);
  return 0;
}
