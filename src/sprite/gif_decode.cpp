// GIF decoding through giflib: the first frame, placed on the logical screen.
#include <gif_lib.h>

#include <cstring>

#include "core/memory_manager.h"
#include "sprite/image_decode.h"

namespace {

struct GifSource {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  uint32_t left = source->size - source->position;
  uint32_t n = uint32_t(count) < left ? uint32_t(count) : left;
  std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return int(n);
}

// The transparent index of a frame's graphics control extension, or -1.
int TransparentIndex(const SavedImage& frame) {
  for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = frame.ExtensionBlocks[i];
    if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && block.Bytes &&
        (block.Bytes[0] & 1))
      return block.Bytes[3];
  }
  return -1;
}

constexpr int kMaxSide = 16384;

}  // namespace

uint8_t* GIF_DecodeFromMemory(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  if (!data || size == 0) return nullptr;
  GifSource source{static_cast<const uint8_t*>(data), size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
  if (!gif) return nullptr;
  const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
  if (screenWidth <= 0 || screenHeight <= 0 || screenWidth > kMaxSide || screenHeight > kMaxSide ||
      DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  const uint64_t bytes = uint64_t(screenWidth) * uint64_t(screenHeight) * 4;
  auto* pixels = static_cast<uint8_t*>(KV_ALLOC_ZERO(bytes));
  if (!pixels) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  const SavedImage& frame = gif->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  const int transparent = TransparentIndex(frame);
  const GifImageDesc& desc = frame.ImageDesc;
  if (map && map->Colors && frame.RasterBits && desc.Width > 0 && desc.Height > 0) {
    // The frame may be smaller than the screen or reach past it: screen pixels it does
    // not cover stay transparent black, and its own pixels off the screen are dropped.
    for (int y = 0; y < desc.Height; ++y) {
      const int sy = desc.Top + y;
      if (sy < 0 || sy >= screenHeight) continue;
      const GifByteType* row = frame.RasterBits + size_t(y) * size_t(desc.Width);
      for (int x = 0; x < desc.Width; ++x) {
        const int sx = desc.Left + x;
        if (sx < 0 || sx >= screenWidth) continue;
        const int index = row[x];
        uint8_t* p = pixels + (size_t(sy) * size_t(screenWidth) + size_t(sx)) * 4;
        // The transparent index keeps its colour with alpha 0.
        p[3] = index == transparent ? 0 : 0xFF;
        // An index past the table reads no colour: opaque black.
        if (index < map->ColorCount) {
          p[0] = map->Colors[index].Red;
          p[1] = map->Colors[index].Green;
          p[2] = map->Colors[index].Blue;
        }
      }
    }
  }
  DGifCloseFile(gif, &error);
  *width = screenWidth;
  *height = screenHeight;
  return pixels;
}
