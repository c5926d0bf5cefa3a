// The game data file in memory: reading it, its bounds and the FORM check.
#include "assets/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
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

// Reads at least `least` and at most `most` bytes into `out`: at offset `at` of the file, or
// where the file stands when `at` is negative. The bytes read, or -1 with the reason kept.
int64_t ReadAtLeast(int fd, uint8_t* out, size_t least, size_t most, int64_t at) {
  size_t done = 0;
  while (done < least) {
    const ssize_t got = at < 0 ? read(fd, out + done, most - done)
                               : pread(fd, out + done, most - done, off_t(at + int64_t(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      g_readFailure = std::string("cannot be read: ") +
                      (got < 0 ? strerror(errno) : "it became shorter while it was read");
      return -1;
    }
    done += size_t(got);
  }
  return int64_t(done);
}

// Reads exactly `count` bytes from where the file stands; false with the reason kept.
bool ReadFully(int fd, uint8_t* out, size_t count) {
  return ReadAtLeast(fd, out, count, count, -1) >= 0;
}

// The chunk headers of a file read where they lie, through a window that a header outside it
// moves: a page where the header lies far past the window (a file of large chunks costs a
// page per header), 64 KB where it lies right after it (a file of many small chunks).
class HeaderWindow : public FileBytes {
 public:
  explicit HeaderWindow(int fd) : fd_(fd), window_(64 << 10) {}
  const uint8_t* At(uint32_t offset, uint32_t count, uint32_t* available) override {
    if (offset < start_ || uint64_t(offset) + count > uint64_t(start_) + filled_) {
      const bool next = offset >= start_ && uint64_t(offset) <= uint64_t(start_) + filled_ + 8;
      const size_t most = next ? window_.size() : 4096;
      filled_ = 0;
      const int64_t got = ReadAtLeast(fd_, window_.data(), count, most, offset);
      if (got < 0) return nullptr;
      start_ = offset;
      filled_ = uint32_t(got);
    }
    *available = filled_ - (offset - start_);
    return window_.data() + (offset - start_);
  }

 private:
  int fd_;
  std::vector<uint8_t> window_;
  uint32_t start_ = 0, filled_ = 0;
};

// The file in one block from the memory manager, or null: with the reason kept when it
// cannot be read, with `refused` set when its head or its chunk headers show it cannot load
// (then no more than those were read). Only a regular file is read: a FIFO or a device would
// block the open or the read, or never end.
uint8_t* ReadWholeFile(const char* path, uint32_t* length, bool* refused) {
  g_readFailure.clear();
  *refused = false;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    g_readFailure =
        errno == ENOENT ? "does not exist" : std::string("cannot be read: ") + strerror(errno);
    return nullptr;
  }
  struct stat st;
  uint8_t* block = nullptr;
  if (fstat(fd, &st) != 0) {
    g_readFailure = std::string("cannot be read: ") + strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    g_readFailure = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    g_readFailure = "is not a regular file";
  } else if (uint64_t(st.st_size) > kMemoryManagerLargestBlock) {
    // The image is one block of the memory manager, whose sizes are 32-bit.
    char said[160];
    snprintf(said, sizeof said,
             "is %llu bytes long: the runner holds game files of at most %u bytes",
             static_cast<unsigned long long>(st.st_size), kMemoryManagerLargestBlock);
    g_readFailure = said;
  } else {
    const uint32_t size = uint32_t(st.st_size);
    // The container's head and then its chunk headers, read where they lie, decide whether
    // the rest is worth reading: a file they refuse is refused without its size in memory.
    constexpr uint32_t kHead = 16;
    uint8_t head[kHead];
    const uint32_t have = size < kHead ? size : kHead;
    bool unreadable = false;
    if (ReadFully(fd, head, have)) {
      HeaderWindow headers(fd);
      if (!GameData_CheckHead(head, size)) {
        *refused = true;
      } else if (!GameData_CheckChunkHeaders(headers, size, &unreadable)) {
        *refused = !unreadable;
      } else if ((block = static_cast<uint8_t*>(KV_ALLOC(size > 0 ? size : 1)))) {
        memcpy(block, head, have);
        if (ReadFully(fd, block + have, size - have)) {
          *length = size;
        } else {
          KV_FREE(block);
          block = nullptr;
        }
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

GameFileRead GameData_ReadGameFile(const char* path) {
  TraceConsole->Output("Reading File %s\n", path);
  // The head's refusal is the first fault of this file.
  GameData_BeginPass();
  uint32_t length = 0;
  bool refused = false;
  uint8_t* image = ReadWholeFile(path, &length, &refused);
  if (refused) return GameFileRead::kRefused;
  if (!image) {
    OutputConsole->Output("FAILED to load File %s\n", path);
    return GameFileRead::kUnreadable;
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
  return GameFileRead::kRead;
}

const char* GameData_ReadFailure() {
  return g_readFailure.c_str();
}

bool GameFile_ContainsPointer(const void* address) {
  auto* p = static_cast<const uint8_t*>(address);
  return g_imageStart && p >= g_imageStart && p <= g_imageEnd;
}
