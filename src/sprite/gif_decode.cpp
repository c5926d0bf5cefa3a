// GIF decoding through giflib: the first frame, placed on the logical screen.
#include <gif_lib.h>

#include <cstring>
#include <vector>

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

constexpr int kGifMaxSide = 16384;

// The first frame: its descriptor, colour table and indices, and the transparent index of
// the graphics control extension before it (-1 without one). Later frames are not read,
// so that a large or damaged later frame costs nothing.
struct FirstFrame {
  GifImageDesc desc{};
  ColorMapObject* map = nullptr;  // the frame's own table, or null
  std::vector<GifByteType> indices;
  int transparent = -1;
};

bool ReadFirstFrame(GifFileType* gif, FirstFrame* frame) {
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      // Graphics control: 4 data bytes, flag bit 0 marks byte 3 as the transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1))
        frame->transparent = block[4];
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) return false;
      frame->desc = gif->Image;
      frame->map = gif->Image.ColorMap;
      const int w = frame->desc.Width, h = frame->desc.Height;
      if (w <= 0 || h <= 0 || w > kGifMaxSide || h > kGifMaxSide ||
          uint64_t(w) * uint64_t(h) > kImageMaxPixels)
        return false;
      frame->indices.assign(size_t(w) * size_t(h), 0);
      // Interlaced frames store every 8th row from 0, every 8th from 4, every 4th from 2,
      // then every 2nd from 1.
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      const int passes = frame->desc.Interlace ? 4 : 1;
      for (int pass = 0; pass < passes; ++pass)
        for (int y = passes == 1 ? 0 : kStart[pass]; y < h; y += passes == 1 ? 1 : kStep[pass])
          if (DGifGetLine(gif, &frame->indices[size_t(y) * size_t(w)], w) != GIF_OK) return false;
      return true;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return false;
}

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
  FirstFrame frame;
  if (screenWidth <= 0 || screenHeight <= 0 || screenWidth > kGifMaxSide ||
      screenHeight > kGifMaxSide ||
      uint64_t(screenWidth) * uint64_t(screenHeight) > kImageMaxPixels ||
      !ReadFirstFrame(gif, &frame)) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  const uint64_t bytes = uint64_t(screenWidth) * uint64_t(screenHeight) * 4;
  auto* pixels = static_cast<uint8_t*>(KV_ALLOC_ZERO(bytes));
  if (!pixels) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  const ColorMapObject* map = frame.map ? frame.map : gif->SColorMap;
  const int transparent = frame.transparent;
  const GifImageDesc& desc = frame.desc;
  if (map && map->Colors) {
    // The frame may be smaller than the screen or reach past it: screen pixels it does
    // not cover stay transparent black, and its own pixels off the screen are dropped.
    for (int y = 0; y < desc.Height; ++y) {
      const int sy = desc.Top + y;
      if (sy < 0 || sy >= screenHeight) continue;
      const GifByteType* row = frame.indices.data() + size_t(y) * size_t(desc.Width);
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
