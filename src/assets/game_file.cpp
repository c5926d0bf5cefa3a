// The game data file in memory: reading it, its bounds and the FORM check.
#include "assets/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/chunk_tags.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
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

std::string g_readFailure;

// Reads exactly `count` bytes; false with the reason kept.
bool ReadFully(int fd, uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = read(fd, out + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      g_readFailure = got < 0 ? strerror(errno) : "became shorter while it was read";
      return false;
    }
    done += size_t(got);
  }
  return true;
}

// The whole file in one block from the memory manager, or null with the reason kept.
// Only a regular file is read: a FIFO or a device would block the open or the read, or
// never end.
uint8_t* ReadWholeFile(const char* path, uint32_t* length) {
  g_readFailure.clear();
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    g_readFailure = strerror(errno);
    return nullptr;
  }
  struct stat st;
  uint8_t* block = nullptr;
  if (fstat(fd, &st) != 0) {
    g_readFailure = strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    g_readFailure = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    g_readFailure = "is not a regular file";
  } else if (uint64_t(st.st_size) >= 0xffffffffull) {
    g_readFailure = "is larger than 4 GiB";
  } else {
    const size_t size = size_t(st.st_size);
    // The container's head and its first chunk header decide whether the rest is worth
    // reading: a large file that cannot be a game is refused without its size in memory.
    constexpr size_t kHead = 16;
    uint8_t head[kHead];
    const size_t have = size >= kHead ? kHead : 0;
    const bool headRead = ReadFully(fd, head, have);
    const size_t want = headRead && !GameFile_FirstChunkHasTag(head, size) ? kHead : size;
    block = headRead ? static_cast<uint8_t*>(KV_ALLOC(uint32_t(want > 0 ? want : 1))) : nullptr;
    if (block) {
      memcpy(block, head, have);
      if (ReadFully(fd, block + have, want - have)) {
        *length = uint32_t(want);
      } else {
        KV_FREE(block);
        block = nullptr;
      }
    }
  }
  close(fd);
  return block;
}

}  // namespace

void GameData_FreeGameFileImage() {
  // The header's fields that point into the image go with it: a frame's integrity test
  // after the game was freed would read them.
  if (g_pGameFileImage && g_GameHeader.header >= g_pGameFileImage &&
      g_GameHeader.header < g_pGameFileImage + g_GameFileLength) {
    g_GameHeader.header = nullptr;
    g_GameHeader.headerLength = 0;
    g_GameHeader.gameSpeedField = nullptr;
  }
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

const char* GameData_ReadFailure() {
  return g_readFailure.c_str();
}

bool GameFile_FirstChunkHasTag(const uint8_t* image, uint64_t length) {
  if (!image || length < 16 || LoadU32(image + 4) != length - 8) return true;
  for (int i = 8; i < 12; ++i)
    if (image[i] < 0x20 || image[i] > 0x7e) return false;
  return true;
}

bool GameFile_ContainsPointer(const void* address) {
  auto* p = static_cast<const uint8_t*>(address);
  return g_imageStart && p >= g_imageStart && p <= g_imageEnd;
}
