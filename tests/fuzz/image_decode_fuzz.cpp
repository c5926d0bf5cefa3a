// Fuzz target of the image decoders: the first byte picks PNG (with and without the
// global scale, and the header-only size), GIF, JPEG or a BMP read into a bitmap; the
// rest is the file, in an exact-size heap block so that any read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/stream.h"
#include "sprite/bitmap.h"
#include "sprite/image_decode.h"
#include "vm/runtime_error.h"

namespace {

volatile uint32_t g_sink;

// Reads every pixel so that a buffer shorter than its size is caught.
void Touch(const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return;
  uint32_t sum = 0;
  for (size_t i = 0; i < size_t(width) * size_t(height) * 4; ++i) sum += pixels[i];
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static tagIConsole* quiet = [] {
    static struct : tagIConsole {
      void Output(const char*, ...) override {}
    } console;
    DebugConsole = &console;
    return static_cast<tagIConsole*>(&console);
  }();
  (void)quiet;
  const uint8_t kind = data[0];
  const size_t length = size - 1;
  auto* copy = static_cast<uint8_t*>(std::malloc(length ? length : 1));
  std::memcpy(copy, data + 1, length);
  int32_t w = 0, h = 0;
  switch (kind % 5) {
    case 0:
    case 1: {
      g_TextureGlobalScale = kind % 5 == 1 ? 4 : 1;
      uint8_t* pixels = ReadPNG(copy, uint32_t(length), &w, &h, true);
      Touch(pixels, w, h);
      ReadPNG_FreeState(pixels);
      ReadPNG_GetSize(copy, uint32_t(length), &w, &h);
      g_TextureGlobalScale = 1;
      break;
    }
    case 2: {
      uint8_t* pixels = GIF_DecodeFromMemory(copy, uint32_t(length), &w, &h);
      Touch(pixels, w, h);
      KV_FREE(pixels);
      break;
    }
    case 3: {
      try {
        uint8_t* pixels = JPEG_DecodeFromMemory(copy, uint32_t(length), &w, &h);
        Touch(pixels, w, h);
        KV_FREE(pixels);
      } catch (const VMError&) {
        // A library error is the runtime error the decoder raises.
      }
      break;
    }
    default: {
      CStream stream;
      stream.WriteBuffer(copy, int32_t(length));
      stream.Seek(0, 0);
      TBitmap bitmap;
      bitmap.LoadFromStream(&stream);
      CBitmap32 image(&bitmap, true, true, kind & 0x80);
      if (image.IsValid())
        Touch(reinterpret_cast<const uint8_t*>(image.Pixels()), image.GetWidth(),
              image.GetHeight());
      break;
    }
  }
  std::free(copy);
  return 0;
}
