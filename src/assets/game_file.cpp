// The game data file in memory: reading it, its bounds and the FORM check.
#include "assets/game_file.h"

#include <cstdio>

#include "assets/chunk_tags.h"
#include "assets/game_data_hooks.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"

uint8_t* g_pGameFileImage = nullptr;
uint32_t g_GameFileLength = 0;

namespace {
const uint8_t* g_imageStart = nullptr;
const uint8_t* g_imageEnd = nullptr;
}  // namespace

void GameFile_SetImageBounds(const uint8_t* image, uint32_t length) {
  g_imageStart = image;
  g_imageEnd = image ? image + length : nullptr;
}

namespace {

// The whole file in one block from the memory manager, or null.
uint8_t* ReadWholeFile(const char* path, uint32_t* length) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t* block = nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 0 && uint64_t(size) < 0xffffffffull && std::fseek(f, 0, SEEK_SET) == 0) {
    block = static_cast<uint8_t*>(KV_ALLOC(size > 0 ? size : 1));
    if (block && std::fread(block, 1, size_t(size), f) != size_t(size)) {
      KV_FREE(block);
      block = nullptr;
    }
  }
  std::fclose(f);
  if (block) *length = uint32_t(size);
  return block;
}

}  // namespace

void GameData_FreeGameFileImage() {
  if (g_pGameFileImage) KV_FREE(g_pGameFileImage);
  if (g_imageStart == g_pGameFileImage) GameFile_SetImageBounds(nullptr, 0);
  g_pGameFileImage = nullptr;
  g_GameFileLength = 0;
}

void GameData_SetGameFileImage(uint8_t* image, uint32_t length) {
  if (g_pGameFileImage && g_pGameFileImage != image) {
    if (g_imageStart == g_pGameFileImage) GameFile_SetImageBounds(nullptr, 0);
    KV_FREE(g_pGameFileImage);
  }
  g_pGameFileImage = image;
  g_GameFileLength = image ? length : 0;
}

bool GameData_ReadGameFile(const char* path) {
  TraceConsole->Output("Reading File %s\n", path);
  uint32_t length = 0;
  uint8_t* image = ReadWholeFile(path, &length);
  if (!image) {
    OutputConsole->Output("FAILED to load File %s\n", path);
    return false;
  }
  TraceConsole->Output("Loaded File %s(%d)\n", path, int(length));
  GameData_SetGameFileImage(image, length);
  // A file with another tag stays loaded: the size test of the passes decides what is
  // read from it.
  if (length >= 4) {
    const uint32_t magic = LoadU32(image);
    if (magic == ChunkTag("FORM") || magic == ChunkTag("MROF")) {
      TraceConsole->Output("IFF wad found\n");
      Call(g_GameDataHooks.Support_OnGameDataLoaded, image, length);
    }
  }
  return true;
}

bool GameFile_ContainsPointer(const void* address) {
  auto* p = static_cast<const uint8_t*>(address);
  return g_imageStart && p >= g_imageStart && p <= g_imageEnd;
}
