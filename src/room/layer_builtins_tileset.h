// The tile-set texture built-ins. Each has one body that both the layer family and the
// texture family of the sprite module register under the same name.
#pragma once

class CInstance;
struct RValue;

// tileset_get_texture (tile set): the tile set's texture handle, its texture-page entry
// or else its texture id; a missing tile set raises "Trying to get texture from
// non-existing background.".
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args);
// tileset_get_uvs (tile set): the same check; the eight uv values of that texture.
void F_TilesetGetUVs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// tileset_get_name is F_TilesetGetName of gfx/texture_builtins.h.

// Makes the result the eight-element uv array of a texture-page entry (null: no entry,
// which gives 0, 0, 1, 1, 0, 0, 1, 1).
void TileSet_ReturnEntryUVs(RValue& result, const void* entry);
