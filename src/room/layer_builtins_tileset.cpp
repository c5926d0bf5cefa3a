// The tile-set texture built-ins in the layer family's table.
#include "room/layer_builtins_tileset.h"

#include "gfx/texture_builtins.h"
#include "room/layer_builtins_util.h"

LayerBuiltinTable LayerBuiltins_TileSets() {
  static const LayerBuiltin kEntries[] = {
      {"tileset_get_texture", F_TilesetGetTexture},
      {"tileset_get_uvs", F_TilesetGetUVs},
      {"tileset_get_name", F_TilesetGetName},
  };
  return LayerBuiltin_Table(kEntries);
}
