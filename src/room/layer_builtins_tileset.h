// The tile-set texture built-ins of the layer family: their bodies are the texture
// family's (sprite/draw_sprite_builtins.h), tileset_get_name is F_TilesetGetName of
// gfx/texture_builtins.h; the layer family registers all three under their names too.
#pragma once
#include "sprite/draw_sprite_builtins.h"
