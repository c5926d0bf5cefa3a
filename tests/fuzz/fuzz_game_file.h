// What the fuzz targets of game-file readers share: the input laid out as a game file in a
// heap block of its exact size, and a console that drops every line.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/game_image.h"
#include "core/console.h"

namespace fuzzfile {

struct SilentConsole : tagIConsole {
  void Output(const char*, ...) override {}
};

// The input as a game file image: the input itself when `wholeFiles` is set and it starts
// with "FORM", otherwise a "FORM" with one chunk tagged `tag` whose body is the input
// (at offset 16). The block is exactly the image's size, so a read past its end is caught.
class FuzzGameFile {
 public:
  static constexpr uint32_t kBodyOffset = 16;

  FuzzGameFile(const uint8_t* input, size_t size, const char (&tag)[5], bool wholeFiles) {
    const bool whole = wholeFiles && size >= 8 && std::memcmp(input, "FORM", 4) == 0;
    const size_t total = whole ? size : kBodyOffset + size;
    bytes_ = static_cast<uint8_t*>(std::malloc(total));
    if (whole) {
      std::memcpy(bytes_, input, size);
    } else {
      std::memcpy(bytes_, "FORM", 4);
      StoreU32(bytes_ + 4, uint32_t(total - 8));
      std::memcpy(bytes_ + 8, tag, 4);
      StoreU32(bytes_ + 12, uint32_t(size));
      if (size) std::memcpy(bytes_ + kBodyOffset, input, size);
    }
    image.data = bytes_;
    image.length = uint32_t(total);
  }
  ~FuzzGameFile() { std::free(bytes_); }
  FuzzGameFile(const FuzzGameFile&) = delete;
  FuzzGameFile& operator=(const FuzzGameFile&) = delete;

  GameImage image;

 private:
  uint8_t* bytes_ = nullptr;
};

}  // namespace fuzzfile
