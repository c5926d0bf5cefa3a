// Image blobs from RGBA pixels (4 bytes a pixel, red first, rows top to bottom): the
// "RAW " form and PNG files. Used by fixture files, the game's data file and the
// generator of the built-in images (this file needs only libpng).
#pragma once
#include <cstdint>
#include <vector>

namespace gamedata {

// "RAW " tag, width, height, pixel format (0: 32-bit RGBA), then the pixels.
std::vector<uint8_t> MakeRawBlob(uint32_t width, uint32_t height, const uint8_t* rgba);
// A 16-bit 5-6-5 "RAW " blob (pixel format 1) from RGBA pixels.
std::vector<uint8_t> MakeRaw565Blob(uint32_t width, uint32_t height, const uint8_t* rgba);
// An 8-bit RGBA PNG file. Throws std::runtime_error when libpng fails.
std::vector<uint8_t> MakePngBlob(uint32_t width, uint32_t height, const uint8_t* rgba,
                                 int compressionLevel = 9);

}  // namespace gamedata
