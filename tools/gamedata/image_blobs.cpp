/*
 * Encodes RGBA pixels as image blobs held in memory. The two raw forms write a four-word
 * little-endian header and then the pixels, while the PNG form hands row pointers to libpng and
 * gathers its output through a write callback.
 */
#include "gamedata/image_blobs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace gamedata {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
void FlushNothing(png_structp) {}

// Everything libpng may jump over lives in `out` and `rows`, owned by the caller.
bool Encode(std::vector<uint8_t>* out, std::vector<png_bytep>* rows, uint32_t width,
            uint32_t height, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failed info allocation and any later write
  // error share this cleanup. The test of info comes first and skips setjmp when there is nothing
  // to write with.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, FlushNothing);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> MakeRawBlob(uint32_t width, uint32_t height, const uint8_t* rgba) {
  std::vector<uint8_t> out;
  out.reserve(16 + size_t(width) * height * 4);
  PutU32(out, 0x20574152);
  PutU32(out, width);
  PutU32(out, height);
  PutU32(out, 0);
  out.insert(out.end(), rgba, rgba + size_t(width) * height * 4);
  return out;
}

std::vector<uint8_t> MakeRaw565Blob(uint32_t width, uint32_t height, const uint8_t* rgba) {
  std::vector<uint8_t> out;
  PutU32(out, 0x20574152);
  PutU32(out, width);
  PutU32(out, height);
  PutU32(out, 1);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    const uint8_t* p = rgba + i * 4;
    // Keeps the top 5, 6 and 5 bits and drops alpha. Red 255, green 128, blue 8 gives 0xFC01,
    // stored as 01 FC.
    const uint16_t v = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  return out;
}

std::vector<uint8_t> MakePngBlob(uint32_t width, uint32_t height, const uint8_t* rgba,
                                 int compressionLevel) {
  if (width == 0 || height == 0) throw std::runtime_error("a PNG needs a width and a height");
  std::vector<uint8_t> out;
  // The rows point into the caller's pixels without copying them; the cast only satisfies libpng's
  // parameter type, as writing reads them.
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(rgba + size_t(y) * width * 4);
  // The failure becomes an exception only here, once Encode has released libpng's structures.
  if (!Encode(&out, &rows, width, height, compressionLevel))
    throw std::runtime_error("libpng could not write the image");
  return out;
}

}  // namespace gamedata
