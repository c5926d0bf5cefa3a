// PNG decoding for device textures, supplied by the image decoders (a later module),
// which fill these pointers when they register. While a pointer is null its operation
// fails: a PNG-backed texture then has no pixels and binding it shows white.
#pragma once
#include <cstdint>

// Decodes a PNG blob of at most `size` bytes into 32-bit RGBA pixels (rows top first);
// `scalable` lets the global texture scale reduce it. The pixels are released with
// g_GfxFreePng.
extern bool (*g_GfxDecodePng)(const void* blob, uint32_t size, bool scalable, uint8_t** pixels,
                              int* width, int* height);
extern void (*g_GfxFreePng)(uint8_t* pixels);
// Reads the size from a PNG blob's header without decoding it.
extern bool (*g_GfxReadPngHeader)(const void* blob, uint32_t size, int* width, int* height);
// True when a blob lies in the program's built-in image data (which is never freed).
extern bool (*g_GfxIsBuiltInImage)(const void* blob);
