// Fuzz target of the vector record reader: the input is one vector record, read by
// CSprite::LoadVector into a sprite that has two texture-page entries for its fills to
// name. The record is an exact-size heap block, so any read past its end is caught; a
// record that loads has its box, frame bounds and masks read back, and is freed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "gfx/quad_drawing.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  static const bool registered = (Sprite_RegisterModule(), true);
  (void)registered;
  if (size > (1u << 22)) return 0;
  uint8_t* record = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  std::memcpy(record, data, size);
  static TexturePageEntry pages[2] = {};
  CSprite sprite;
  sprite.entries = {&pages[0], &pages[1]};
  const char* why = nullptr;
  if (sprite.LoadVector(size ? record : nullptr, uint32_t(size), 1, 2, &why)) {
    sprite.kind = kSpriteVector;
    sprite.ComputeBoundingBox();
    int32_t bounds[4];
    for (int32_t f = 0; f < sprite.frameCount && f < 4; ++f) sprite.GetFrameBounds(f, bounds);
    volatile uint32_t sum = 0;
    for (const SpriteMask& m : sprite.masks)
      for (int32_t i = 0; i < m.size; ++i) sum = sum + m.data[i];
  }
  sprite.entries.clear();
  sprite.Clear();
  std::free(record);
  return 0;
}
