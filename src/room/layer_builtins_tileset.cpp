// The tile-set texture built-ins.
#include "room/layer_builtins_tileset.h"

#include <cstdint>

#include "assets/background.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/quad_drawing.h"
#include "gfx/real_array.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_records.h"
#include "room/layer_builtins_util.h"
#include "vm/runtime_error.h"

namespace {

CBackground* TileSetArgument(int argc, RValue* args, const char* name) {
  LayerBuiltin_CheckCount(argc, 1, name);
  CBackground* b = Background_Data(VXGetInt32(args, 0));
  if (!b) VM_ThrowErrorText("Trying to get texture from non-existing background.");
  return b;
}

}  // namespace

void TileSet_ReturnEntryUVs(RValue& result, const void* entry) {
  const auto* e = static_cast<const TexturePageEntry*>(entry);
  const TextureRecord* page = e ? GR_Texture_Get(e->texturePage) : nullptr;
  if (!page) {
    Graphics_ReturnRealArray(result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
    return;
  }
  // The page's texel size is 1 / its device texture size; the first four in single
  // precision, the rest in double.
  const float tw = page->texelWidth, th = page->texelHeight;
  const double values[8] = {
      double(float(e->x) * tw),
      double(float(e->y) * th),
      double(float(e->x + e->cropWidth) * tw),
      double(float(e->y + e->cropHeight) * th),
      double(e->xOffset),
      double(e->yOffset),
      double(e->width) / double(e->originalWidth),
      double(e->height) / double(e->originalHeight),
  };
  Graphics_ReturnRealArrayOf(result, 8, values);
}

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const CBackground* b = TileSetArgument(argc, args, "tileset_get_texture");
  RValue_Free(&result);
  result.kind = KIND_PTR;
  result.flags = 0;
  result.ptr = const_cast<void*>(b->GetTexture());
}

void F_TilesetGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const CBackground* b = TileSetArgument(argc, args, "tileset_get_uvs");
  TileSet_ReturnEntryUVs(result, b->texturePage);
}

LayerBuiltinTable LayerBuiltins_TileSets() {
  static const LayerBuiltin kEntries[] = {
      {"tileset_get_texture", F_TilesetGetTexture},
      {"tileset_get_uvs", F_TilesetGetUVs},
      {"tileset_get_name", F_TilesetGetName},
  };
  return LayerBuiltin_Table(kEntries);
}
