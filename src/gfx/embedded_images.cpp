// EMBI: a version word (1), a count and {name offset, image offset} pairs.
#include "gfx/embedded_images.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"

namespace {

// Turns the EMBI chunk into a table searched by name. Entries point into the game-file image
// without copying, so that image must outlive the table. A load empties the old table first and
// installs the new list only once each entry has passed, so damage leaves the table empty.
// Pointers returned by the lookups go stale at the next load or reset.
std::vector<EmbeddedImage> g_Images;

// A zero-terminated name wholly inside the image.
bool NameFits(const GameImage& image, uint32_t at) {
  // The bounds test must come first: for a larger offset the unsigned length - at below would wrap
  // round.
  if (at == 0 || at >= image.length) return false;
  return std::memchr(image.data + at, 0, image.length - at) != nullptr;
}

}  // namespace

bool EmbeddedImages_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  g_Images.clear();
  ByteRange chunk{data, length};
  if (!chunk.Has(0, 8)) {
    GameData_ReportDamage("the chunk is too short for its version and count");
    return false;
  }
  if (chunk.U32(0) != 1) {
    GameData_ReportDamage("its version %u is not 1", chunk.U32(0));
    return false;
  }
  const uint32_t count = chunk.U32(4);
  // The product needs 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
  // Checking here also bounds the reserve below.
  if (!chunk.Has(8, uint64_t(count) * 8)) {
    GameData_ReportDamage("its image count is larger than the chunk");
    return false;
  }
  std::vector<EmbeddedImage> images;
  images.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t nameAt = chunk.U32(8 + 8 * i);
    const uint32_t imageAt = chunk.U32(12 + 8 * i);
    // An offset of 0 means no name or no image, not damage; the entry keeps its place and count,
    // and lookups skip the nameless.
    if (nameAt != 0 && !NameFits(image, nameAt)) {
      GameData_ReportDamage("the name of embedded image %u lies outside the file", i);
      return false;
    }
    if (imageAt != 0 && !image.Has(imageAt, 4)) {
      GameData_ReportDamage("embedded image %u lies outside the file", i);
      return false;
    }
    // No length is stored, so the size is an upper bound: an image at 1000 in a file of 5000 bytes
    // gets 4000.
    images.push_back({nameAt ? reinterpret_cast<const char*>(image.data + nameAt) : nullptr,
                      imageAt ? image.data + imageAt : nullptr,
                      imageAt ? image.length - imageAt : 0});
  }
  g_Images = std::move(images);
  return true;
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial) {
  if (!name) return nullptr;
  for (const EmbeddedImage& entry : g_Images) {
    if (!entry.name) continue;
    if (partial ? std::strstr(entry.name, name) != nullptr : std::strcmp(entry.name, name) == 0)
      return &entry;
  }
  return nullptr;
}

const EmbeddedImage* EmbeddedImage_FindNoCase(const char* name) {
  if (!name) return nullptr;
  for (const EmbeddedImage& entry : g_Images)
    if (entry.name && strcasecmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

int32_t EmbeddedImages_Count() {
  return int32_t(g_Images.size());
}
void EmbeddedImages_Reset() {
  g_Images.clear();
}
