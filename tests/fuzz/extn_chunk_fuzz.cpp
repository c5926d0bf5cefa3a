// Fuzz target of the EXTN chunk reader: any bytes as the chunk's body inside a small game
// file image ("FORM", its size, the chunk header, the body at file offset 16), read as the
// walk hands it over, then looked up by name, prepared and called by id. The image is an
// exact-size heap block, so a read past its end is caught. No library is ever loaded: the
// loader is a stand-in that opens nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "extension/extension_main.h"
#include "extension/extension_records.h"
#include "extension/external_functions.h"
#include "fuzz_game_file.h"
#include "vm/runtime_error.h"

namespace {

fuzzfile::SilentConsole g_silent;

bool g_ready = false;

void Setup() {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  g_DllLoader.open = [](const char*) -> void* { return nullptr; };
  g_ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) Setup();
  if (size > 1 << 20) return 0;
  {
    // Always the body of the chunk, even a game file of its own.
    fuzzfile::FuzzGameFile file(data, size, "EXTN", false);
    GameData_BeginPass();
    GameData_SetCurrentChunk(ChunkTag("EXTN"));
    Extension_Load(file.image.data + fuzzfile::FuzzGameFile::kBodyOffset, uint32_t(size),
                   file.image);
    // The records own copies of their texts: the image goes before they are used.
  }

  for (CExtensionPackage* package : Extension_Packages) {
    if (!package) continue;
    for (int32_t i = 0; i < package->GetFileCount() && i < 64; ++i) {
      CExtensionFile* file = package->GetFile(i);
      for (int32_t j = 0; j < file->GetFunctionCount() && j < 64; ++j) {
        CExtensionFunction* f = file->GetFunction(j);
        Extension_FindFunctionId(f->GetName());
        for (int32_t t = -1; t <= 17; ++t) f->GetArgumentType(t);
      }
    }
  }
  Extension_Prepare();
  const int32_t highest = Extension_HighestId();
  RValue args[4] = {RValue(1.0), RValue("text"), RValue(2.0), RValue()};
  for (int32_t id = -1; id <= highest + 1 && id < 4096; ++id) {
    RValue result;
    Extension_CallFunction(id, id & 3, args, &result);
  }
  {
    VMSuppressedErrors quiet;
    Extension_CallInitFunctions();
    Extension_CallFinalFunctions();
  }
  Extension_FreePackages();
  return 0;
}
