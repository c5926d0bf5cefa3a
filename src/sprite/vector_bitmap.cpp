// The pixels behind vector fills: gradient ramps, bitmap shapes of every stored kind and
// the run-length collision masks.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "sprite/image_decode.h"
#include "sprite/vector_sprite.h"
#include "vm/runtime_error.h"

// Turns the stored fill and bitmap data of vector sprites into 32-bit pixels.
// Vector_GradientPixels samples Vector_GradientColour into a ramp texture, and Vector_DecodeBitmap
// picks a reader by the record's kind and copies its result into a vector, releasing the reader's
// buffer. Data that does not decode yields an empty vector, which the caller has to check for. No
// state is kept between calls.
uint32_t Vector_GradientColour(const VectorFill& g, int32_t ratio) {
  // The two lists may differ in length; just the stops present in both are used.
  const size_t n = std::min(g.ratios.size(), g.colours.size());
  if (n == 0) return 0;
  const int32_t value = std::clamp(ratio, 0, 255);
  if (value < g.ratios[0]) return g.colours[0];
  size_t k = 1;
  while (k < n && g.ratios[k] < value) ++k;
  // Past the last stop its colour holds, as the first one's does before the first stop.
  if (k >= n) return g.colours[n - 1];
  const int32_t r0 = g.ratios[k - 1], r1 = g.ratios[k];
  // Stops at the same ratio would divide by zero below.
  if (r1 == r0) return g.colours[k - 1];
  // Position between the stops in 256ths. For stops 0 and 255, value 128 gives 128; at the upper
  // stop it is exactly 256, so that stop's colour comes out whole.
  const int64_t t = (int64_t(value) - r0) * 256 / (int64_t(r1) - r0);
  uint32_t out = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const int64_t a = (g.colours[k - 1] >> (8 * byte)) & 0xFF;
    const int64_t b = (g.colours[k] >> (8 * byte)) & 0xFF;
    // The two products are rounded down separately: two channels of 255 mixed at 128 give 127 +
    // 127 = 254.
    const int64_t mixed = ((b * t) >> 8) + ((a * (256 - t)) >> 8);
    out |= uint32_t(std::clamp<int64_t>(mixed, 0, 255)) << (8 * byte);
  }
  return out;
}

std::vector<uint32_t> Vector_GradientPixels(const VectorFill& g, int32_t* width, int32_t* height) {
  std::vector<uint32_t> px;
  // Kind 0 is a strip of 256 ratios, kind 1 a 64 by 64 disc. For other kinds the result is empty
  // and the size is not written.
  if (g.kind == 0) {
    *width = 256;
    *height = 1;
    px.resize(256);
    for (int32_t i = 0; i < 256; ++i) px[size_t(i)] = Vector_GradientColour(g, i);
  } else if (g.kind == 1) {
    *width = *height = 64;
    px.resize(64 * 64);
    for (int32_t r = 0; r < 64; ++r)
      for (int32_t c = 0; c < 64; ++c) {
        // Distance from pixel (31, 31), where 31 pixels reach ratio 255. The far corner comes to
        // about 372, is clamped to 255 and so takes the last colour.
        const float d = std::sqrt(float((c - 31) * (c - 31) + (r - 31) * (r - 31)));
        px[size_t(r * 64 + c)] = Vector_GradientColour(g, int32_t(d / 31.0f * 255.0f));
      }
  }
  return px;
}

bool Vector_DecodeMaskRuns(const uint8_t* runs, uint32_t length, uint8_t* mask, int32_t width,
                           int32_t height) {
  // The mask must have room for width times height bytes.
  const size_t total = size_t(width) * size_t(height);
  size_t at = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // The top bit is the value, the lower seven the run length less one: 0x83 writes four ones.
    const uint8_t value = runs[i] >> 7;
    const size_t n = size_t(runs[i] & 0x7F) + 1;
    // A run past the end fails the whole mask, though the runs before it are already written.
    if (at + n > total) return false;
    std::memset(mask + at, value, n);
    at += n;
  }
  // Runs that end early leave the rest of the mask at 0.
  if (at < total) std::memset(mask + at, 0, total - at);
  return true;
}

namespace {

// Decoded pixels are kept only at a size the record could describe.
bool SizeOk(int32_t w, int32_t h) {
  return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

std::vector<uint32_t> FromDecoded(uint8_t* px, int32_t w, int32_t h, bool png) {
  std::vector<uint32_t> out;
  // The pixels are copied out at 4 bytes each; the reader's buffer is released below even when the
  // size is refused.
  if (px && SizeOk(w, h)) {
    out.resize(size_t(w) * size_t(h));
    std::memcpy(out.data(), px, out.size() * 4);
  }
  // PNG pixels go back through the PNG reader's own release call, the other readers' through
  // KV_FREE.
  if (png)
    ReadPNG_FreeState(px);
  else if (px)
    KV_FREE(px);
  return out;
}

// The JPEG reader raises its library's errors; inside a vector record such data simply
// does not decode.
uint8_t* JpegPixels(const uint8_t* data, uint32_t size, int32_t* w, int32_t* h) {
  try {
    return JPEG_DecodeFromMemory(data, size, w, h);
  } catch (const VMError&) {
    return nullptr;
  }
}

std::vector<uint32_t> DecodeJpeg(const uint8_t* image, uint32_t size, const uint8_t* tables,
                                 uint32_t tablesSize, int32_t* w, int32_t* h) {
  if (!tables || tablesSize == 0) return FromDecoded(JpegPixels(image, size, w, h), *w, *h, false);
  // Tables stored apart from the image are put in front of it, so the reader sees one run of data.
  std::vector<uint8_t> joined(tables, tables + tablesSize);
  joined.insert(joined.end(), image, image + size);
  return FromDecoded(JpegPixels(joined.data(), uint32_t(joined.size()), w, h), *w, *h, false);
}

uint32_t Swizzle(const uint8_t* p) {
  // Stored blue, green, red, alpha; kept red, green, blue, alpha.
  return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<uint32_t> Vector_DecodeBitmap(int32_t kind, int32_t* w, int32_t* h,
                                          const uint8_t* image, uint32_t imageSize,
                                          const uint8_t* alpha, uint32_t alphaSize,
                                          const uint8_t* palette, uint32_t paletteSize,
                                          const uint8_t* tables, uint32_t tablesSize) {
  std::vector<uint32_t> px;
  // Kinds 0 to 4 report the size through w and h; kinds 5 to 9 need the record's size already in
  // them.
  switch (kind) {
    case 0:
      return DecodeJpeg(image, imageSize, tables, tablesSize, w, h);
    case 1:
      return DecodeJpeg(image, imageSize, nullptr, 0, w, h);
    case 2: {
      px = DecodeJpeg(image, imageSize, nullptr, 0, w, h);
      if (px.empty()) return px;
      // The alpha plane must inflate to one byte per pixel, else it is not applied.
      std::vector<uint8_t> plane(px.size());
      // zlib takes the room available here and puts the size written in its place, which is then
      // compared with the pixel count.
      uLongf out = uLongf(plane.size());
      if (alphaSize > 0 && uncompress(plane.data(), &out, alpha, uLong(alphaSize)) == Z_OK &&
          out == plane.size())
        for (size_t i = 0; i < px.size(); ++i)
          px[i] = (px[i] & 0x00FFFFFFu) | uint32_t(plane[i]) << 24;
      return px;
    }
    case 3: {
      // A reader that sets no size leaves -1, which the size test refuses.
      int32_t pw = -1, ph = -1;
      uint8_t* d = ReadPNG(image, imageSize, &pw, &ph, false);
      *w = pw;
      *h = ph;
      return FromDecoded(d, pw, ph, true);
    }
    case 4:
      return FromDecoded(GIF_DecodeFromMemory(image, imageSize, w, h), *w, *h, false);
    case 5:
    case 8: {
      if (!SizeOk(*w, *h)) return px;
      // Rows of palette indices are padded to a multiple of 4 bytes: a width of 5 takes 8.
      const uint64_t stride = (uint64_t(*w) + 3) & ~uint64_t(3);
      // The whole image has to be present before any pixel is read, which keeps the loops below
      // inside it.
      if (stride * uint64_t(*h) > imageSize) return px;
      // Just whole palette entries count: 10 bytes make two.
      const uint32_t colours = paletteSize / 4;
      px.resize(size_t(*w) * size_t(*h));
      for (int32_t y = 0; y < *h; ++y)
        for (int32_t x = 0; x < *w; ++x) {
          const uint8_t i = image[uint64_t(y) * stride + uint64_t(x)];
          // An index past the palette is an empty pixel.
          px[size_t(y) * size_t(*w) + size_t(x)] = i < colours ? Swizzle(palette + i * 4) : 0;
        }
      return px;
    }
    case 6:
    case 7:
    case 9: {
      if (!SizeOk(*w, *h)) return px;
      const uint64_t n = uint64_t(*w) * uint64_t(*h);
      // Four bytes a pixel and no row padding here.
      if (n * 4 > imageSize) return px;
      px.resize(size_t(n));
      for (uint64_t i = 0; i < n; ++i) px[size_t(i)] = Swizzle(image + i * 4);
      return px;
    }
    default:
      return px;
  }
}
