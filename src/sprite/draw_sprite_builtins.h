// The sprite, text, font and texture built-ins (one graphics family) and the sprite
// entry points compiled game code calls directly.
#pragma once
#include <cstdint>

class CInstance;
struct RValue;

// The instance draw_self is drawing (the skeletal drawing path finds its state through
// it); null outside draw_self.
extern CInstance* g_InstanceBeingDrawn;

void Graphics_DrawSprite(CInstance* self, int32_t sprite, int32_t subimg, float x, float y);
void Graphics_DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimg, float x, float y,
                            float xscale, float yscale, float rot, uint32_t colour, float alpha);

// tileset_get_texture (tile set): the tile set's texture handle, its texture-page entry or
// else its texture id; a missing tile set raises "Trying to get texture from non-existing
// background.". tileset_get_uvs (tile set): the same check; the eight uv values of that
// texture. The layer family registers them (once, in its list).
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilesetGetUVs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Makes the result the eight-element uv array of a texture-page entry (null: no entry,
// which gives 0, 0, 1, 1, 0, 0, 1, 1).
void TileSet_ReturnEntryUVs(RValue& result, const void* entry);

// The parts of the family, registered in this order by SpriteTextFontTexture_Register.
void Graphics_RegisterSpriteDrawing();
void Graphics_RegisterTextDrawing();
void Graphics_RegisterTextures();
void SpriteTextFontTexture_Register();
// Fills the graphics registrar's family slot. Run once at start-up.
void SpriteTextFontTexture_RegisterModule();
