// PNG decoding through libpng. Each call builds its own decode state on the stack, so
// that decodes never see one another's images.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "sprite/image_decode.h"

// Turns PNG bytes in memory into a tightly packed buffer of 8-bit R, G, B, A pixels, halved on
// request for smaller textures. ReadPNG checks the signature, then ReadHeader and ReadPixels fill
// one PngDecode, whose destructor releases whatever was not handed over. Errors raised by libpng
// jump back into whichever of the two is running and become a false result. Image_DownscaleBox and
// Image_Identify work on plain bytes without libpng.
int32_t g_TextureGlobalScale = 1;

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngSource {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // The position starts at 8, within a size of at least 8, and this test keeps it from passing the
  // end.
  if (count > source->size - source->position) png_error(png, "read past the end of the data");
  std::memcpy(out, source->data + source->position, count);
  source->position += uint32_t(count);
}

// libpng's own messages are kept off the consoles; the decoder reports the failure once.
void SilentError(png_structp png, png_const_charp) {
  // libpng requires that its error handler does not return; the jump lands at the setjmp of the
  // function now reading.
  png_longjmp(png, 1);
}
void SilentWarning(png_structp, png_const_charp) {}

void ReportFailure() {
  DebugConsole->Output("ReadPNG :: a PNG error occured\n");
}

// One decode: the libpng structures, and the pixels until they are handed over.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  PngSource source{};
  uint32_t width = 0, height = 0;

  ~PngDecode() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    KV_FREE(rows);
    KV_FREE(pixels);
  }
};

bool CheckSignature(const void* data, uint32_t size) {
  if (!data || size < 8 || std::memcmp(data, kPngSignature, 8) != 0) {
    DebugConsole->Output("Not a PNG\n");
    return false;
  }
  return true;
}

// Reads the header and sets up the transformations to 8-bit R, G, B, A. Everything the
// long jump may come back to lives in `d`, not in locals of this frame.
bool ReadHeader(PngDecode& d, const void* data, uint32_t size) {
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
  if (!d.png) return false;
  d.info = png_create_info_struct(d.png);
  d.endInfo = png_create_info_struct(d.png);
  if (!d.info || !d.endInfo) return false;
  if (setjmp(png_jmpbuf(d.png))) return false;
  // libpng keeps the address of d.source, so d must stay in place while png is in use. Reading
  // starts past the signature that CheckSignature compared, and png_set_sig_bytes tells libpng so.
  d.source = {static_cast<const uint8_t*>(data), size, 8};
  png_set_read_fn(d.png, &d.source, ReadFromMemory);
  png_set_sig_bytes(d.png, 8);
  // Images far beyond any texture are refused before their rows are allocated.
  png_set_user_limits(d.png, 16384, 16384);
  png_read_info(d.png, d.info);
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(d.png, d.info, &d.width, &d.height, &bitDepth, &colourType, &interlace, nullptr,
               nullptr);
  // Palettes, grey below 8 bits and transparency chunks become full channels.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d.png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
  const bool transparency = png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0;
  if (transparency) png_set_tRNS_to_alpha(d.png);
  if (bitDepth == 16) png_set_strip_16(d.png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(d.png);
  // Without an alpha channel or tRNS chunk, a fourth byte of 0xFF makes each pixel opaque and
  // completes the four channels.
  if (!transparency && !(colourType & PNG_COLOR_MASK_ALPHA))
    png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  if (uint64_t(d.width) * d.height > kImageMaxPixels) return false;
  png_read_update_info(d.png, d.info);
  // ReadPixels spaces its rows width * 4 bytes apart; with a longer row libpng would write past
  // them, so any other length is refused.
  return png_get_rowbytes(d.png, d.info) == size_t(d.width) * 4;
}

bool ReadPixels(PngDecode& d) {
  // The jump target set in ReadHeader ended with that call, so a new one must be in place before
  // libpng runs here.
  if (setjmp(png_jmpbuf(d.png))) return false;
  const size_t rowBytes = size_t(d.width) * 4;
  const uint64_t total = uint64_t(rowBytes) * d.height;
  if (total == 0 || total > 0x7FFFFFFF) return false;
  d.pixels = static_cast<uint8_t*>(KV_ALLOC(total));
  d.rows = static_cast<png_bytep*>(KV_ALLOC(sizeof(png_bytep) * d.height));
  if (!d.pixels || !d.rows) return false;
  for (uint32_t y = 0; y < d.height; ++y) d.rows[y] = d.pixels + rowBytes * y;
  png_read_image(d.png, d.rows);
  return true;
}

}  // namespace

uint8_t* ReadPNG(const void* data, uint32_t size, int32_t* width, int32_t* height,
                 bool allowScaling) {
  *width = -1;
  *height = -1;
  int32_t scale = allowScaling ? g_TextureGlobalScale : 1;
  if (!CheckSignature(data, size)) {
    ReportFailure();
    return nullptr;
  }
  PngDecode d;
  if (!ReadHeader(d, data, size) || !ReadPixels(d)) {
    ReportFailure();
    return nullptr;
  }
  int32_t w = int32_t(d.width), h = int32_t(d.height);
  // Each pass halves both sides in place: scale 4 takes 100 x 60 to 50 x 30, then 25 x 15. It ends
  // early once a side is down to 1.
  while (scale > 1 && w > 1 && h > 1) {
    Image_DownscaleBox(d.pixels, w, h, d.pixels, w / 2, h / 2);
    w /= 2;
    h /= 2;
    scale /= 2;
  }
  *width = w;
  *height = h;
  uint8_t* pixels = d.pixels;
  // Clearing the pointer passes ownership to the caller, who releases it with ReadPNG_FreeState;
  // otherwise the destructor would free it on return.
  d.pixels = nullptr;
  return pixels;
}

void ReadPNG_FreeState(uint8_t* pixels) {
  KV_FREE(pixels);
}

// Ignores the global scale, so the size can be larger than the one ReadPNG reports with scaling
// allowed.
bool ReadPNG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  *width = -1;
  *height = -1;
  if (!CheckSignature(data, size)) {
    ReportFailure();
    return false;
  }
  PngDecode d;
  if (!ReadHeader(d, data, size)) {
    ReportFailure();
    return false;
  }
  *width = int32_t(d.width);
  *height = int32_t(d.height);
  return true;
}

// Source and target may be one buffer when both sides shrink to half or less: writing then stays
// behind the pixels still to be read.
void Image_DownscaleBox(const uint8_t* source, int32_t width, int32_t height, uint8_t* target,
                        int32_t newWidth, int32_t newHeight) {
  if (newWidth <= 0 || newHeight <= 0 || width <= 0 || height <= 0) return;
  // Steps are 16.16 fixed point: from width 5 to 2 the step is 163840, or 2.5, so x = 1 averages
  // source columns 2 and 3.
  const uint32_t stepX = uint32_t((uint64_t(width) << 16) / uint64_t(newWidth));
  const uint32_t stepY = uint32_t((uint64_t(height) << 16) / uint64_t(newHeight));
  const size_t stride = size_t(width) * 4;
  for (int32_t y = 0; y < newHeight; ++y) {
    const int32_t sy = int32_t((uint64_t(y) * stepY) >> 16);
    const int32_t sy1 = sy + 1 < height ? sy + 1 : sy;
    const uint8_t* r0 = source + size_t(sy) * stride;
    const uint8_t* r1 = source + size_t(sy1) * stride;
    uint8_t* out = target + size_t(y) * size_t(newWidth) * 4;
    for (int32_t x = 0; x < newWidth; ++x) {
      const int32_t sx = int32_t((uint64_t(x) * stepX) >> 16);
      const int32_t sx1 = sx + 1 < width ? sx + 1 : sx;
      for (int c = 0; c < 4; ++c) {
        const uint32_t sum =
            uint32_t(r0[sx * 4 + c]) + r0[sx1 * 4 + c] + r1[sx * 4 + c] + r1[sx1 * 4 + c];
        out[x * 4 + c] = uint8_t(sum / 4);
      }
    }
  }
}

// Only the leading bytes are compared, so a match does not mean that the rest will decode.
ImageKind Image_Identify(const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p) return kImageUnknown;
  if (size >= 8 && std::memcmp(p, kPngSignature, 8) == 0) return kImagePNG;
  if (size >= 6 && std::memcmp(p, "GIF8", 4) == 0) return kImageGIF;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return kImageJPEG;
  return kImageUnknown;
}
