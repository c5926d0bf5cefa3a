// Decoding PNG, GIF and JPEG images held in memory into 32-bit pixels: 4 bytes a pixel
// in the memory order red, green, blue, alpha, rows top to bottom without padding.
//
// Every decode owns its own state: the pixels a decoder returns belong to the caller,
// who frees them with ReadPNG_FreeState (PNG) or KV_FREE (all three; they come from the
// memory manager).
#pragma once
#include <cstdint>

// The reduction applied to scalable texture pages (1, 2, 4, 8 ...); set by
// texture_global_scale.
extern int32_t g_TextureGlobalScale;

// The decoded pixels, or null with width and height -1 ("Not a PNG" and "ReadPNG :: a
// PNG error occured" on the debug console). With `allowScaling` the image is halved
// while g_TextureGlobalScale asks for it and both sides are above 1.
uint8_t* ReadPNG(const void* data, uint32_t size, int32_t* width, int32_t* height,
                 bool allowScaling);
// Frees pixels returned by ReadPNG (null is accepted).
void ReadPNG_FreeState(uint8_t* pixels);
// The image size read from the header only; false with -1, -1 when it is not a PNG.
bool ReadPNG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);

// New pixels of the first frame at the logical screen's size, or null.
uint8_t* GIF_DecodeFromMemory(const void* data, uint32_t size, int32_t* width, int32_t* height);
// New pixels, or null when the header cannot be read. Errors of the library raise the
// runtime error with its message after everything is freed.
uint8_t* JPEG_DecodeFromMemory(const void* data, uint32_t size, int32_t* width, int32_t* height);

// Box reduction of width x height pixels to newWidth x newHeight (in place allowed when
// the target is not larger): each target pixel averages a 2 x 2 source block.
void Image_DownscaleBox(const uint8_t* source, int32_t width, int32_t height, uint8_t* target,
                        int32_t newWidth, int32_t newHeight);

// The largest image any decoder accepts, in pixels (a side may reach 16384): a header
// asking for more is refused before its pixels are allocated.
constexpr uint64_t kImageMaxPixels = uint64_t(1) << 26;

// The first bytes of an image file name its kind.
enum ImageKind { kImageUnknown, kImagePNG, kImageGIF, kImageJPEG };
ImageKind Image_Identify(const void* data, uint32_t size);
