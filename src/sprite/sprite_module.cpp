#include "sprite/sprite_module.h"

#include "gfx/png_hook.h"
#include "gfx/texture_records.h"
#include "run/runner_slots.h"
#include "sprite/builtin_images.h"
#include "sprite/image_decode.h"
#include "sprite/skeleton_sprite.h"
#include "assets/sprite_table.h"

namespace {

bool DecodePng(const void* blob, uint32_t size, bool scalable, uint8_t** pixels, int* width,
               int* height) {
  int32_t w = -1, h = -1;
  *pixels = ReadPNG(blob, size, &w, &h, scalable);
  *width = w;
  *height = h;
  return *pixels != nullptr;
}

bool ReadPngHeader(const void* blob, uint32_t size, int* width, int* height) {
  int32_t w = -1, h = -1;
  const bool ok = ReadPNG_GetSize(blob, size, &w, &h);
  *width = w;
  *height = h;
  return ok;
}

}  // namespace

void Sprite_RegisterModule() {
  if (!g_GfxDecodePng) g_GfxDecodePng = DecodePng;
  if (!g_GfxFreePng) g_GfxFreePng = ReadPNG_FreeState;
  if (!g_GfxReadPngHeader) g_GfxReadPngHeader = ReadPngHeader;
  if (!g_GfxIsBuiltInImage) g_GfxIsBuiltInImage = EmbeddedImage_Contains;
  if (!g_RunnerSlots.RegisterBuiltinImages) g_RunnerSlots.RegisterBuiltinImages = EmbeddedImage_RegisterBuiltin;
  TextureRecords_Register();
  SpriteTable_Register();
  SkeletonSprite_RegisterModule();
}
