// Fuzz target of the game data loader: the judging of a file by its chunk headers and both
// passes over an arbitrary file. The image is an exact-size heap block, so any read past its
// end is caught; the stand-in readers touch every byte they are given, so a length handed to
// a reader that runs past the file is caught too. A file its chunk headers refuse must be one
// the passes refuse.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "core/console.h"

namespace {

volatile uint32_t g_sink;

void Touch(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  g_sink = sum;
}

void TouchName(const char* name) {
  if (name) g_sink = uint32_t(std::strlen(name));
}

bool Reader(uint8_t* data, uint32_t length, const GameImage&) {
  Touch(data, length);
  return true;
}

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

void Install() {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  GameDataHooks& h = g_GameDataHooks;
  h.InitKVLFunctions = [] {};
  h.Code_Variable_Init = [](int, int) {};
  h.Code_Variable_AddName = [](const char* n, int, int index) {
    TouchName(n);
    return 100000 + (index & 0xffff);
  };
  h.Code_Variable_AddGlobalName = TouchName;
  h.Code_Variable_Resolve = [](const char* n) {
    TouchName(n);
    return 100001;
  };
  h.Variable_BuiltIn_Find = [](const char*) { return -1; };
  h.Code_Function_Find = [](const char* n, int* index) {
    TouchName(n);
    *index = n && n[0] == 'q' ? -1 : 3;
    return *index >= 0;
  };
  h.Code_Variable_LoadCodeLocals = [](const CodeLocalsRecord* r, int count) {
    for (int i = 0; i < count; ++i) {
      TouchName(r[i].codeName);
      for (const char* n : r[i].localNames) TouchName(n);
    }
  };
  h.ReportLoadError = [](const char*) {};
  h.AudioSystemEnabled = [] { return true; };
  h.GR_Texture_CreateFromImage = [](const uint8_t* image, uint32_t length, int, bool) {
    Touch(image, length);
    return 7;
  };
  h.TextureGroups_RemapTextureIds = [](const int* ids, int count) {
    for (int i = 0; i < count; ++i) g_sink = uint32_t(ids[i]);
  };
  for (uint32_t tag : kChunkOrder) GameData_RegisterChunkReader(tag, Reader);
}

// The image as the file the reader judges by its chunk headers, handing out no byte past it.
class ImageBytes : public FileBytes {
 public:
  ImageBytes(const uint8_t* image, uint32_t length) : image_(image), length_(length) {}
  const uint8_t* At(uint32_t offset, uint32_t count, uint32_t* available) override {
    if (offset > length_ || count > length_ - offset) std::abort();
    *available = length_ - offset;
    return image_ + offset;
  }

 private:
  const uint8_t* image_;
  uint32_t length_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = (Install(), true);
  (void)installed;
  if (size > 0xffffff) return 0;
  auto* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);
  // Most inputs would fail the size test; give the size word its right value half the
  // time so that the chunks behind it are reached.
  if (size >= 8 && (data[0] & 1)) {
    const uint32_t rest = uint32_t(size - 8);
    std::memcpy(image + 4, &rest, 4);
  }
  ImageBytes file(image, uint32_t(size));
  bool unreadable = false;
  const bool refusedByHeaders = GameData_CheckHead(image, uint32_t(size)) &&
                                !GameData_CheckChunkHeaders(file, uint32_t(size), &unreadable);
  if (unreadable) std::abort();
  const bool loaded = Code_Load(image, uint32_t(size));
  for (const CodeEntry& e : g_CodeEntries) Touch(e.code, e.length);
  for (const GameString& s : g_GameStrings.entries) TouchName(s.text);
  TouchName(g_GameHeader.gameName.c_str());
  const bool walked = GameData_WalkChunks(image, uint32_t(size));
  if (refusedByHeaders && loaded && walked) std::abort();
  GameData_IntegrityTest();
  std::free(image);
  return 0;
}
