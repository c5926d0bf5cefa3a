// The sprite, text, font and texture built-ins (one graphics family) and the sprite
// entry points compiled game code calls directly.
#pragma once
#include <cstdint>

class CInstance;

// The instance draw_self is drawing (the skeletal drawing path finds its state through
// it); null outside draw_self.
extern CInstance* g_InstanceBeingDrawn;

void Graphics_DrawSprite(CInstance* self, int32_t sprite, int32_t subimg, float x, float y);
void Graphics_DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimg, float x, float y,
                            float xscale, float yscale, float rot, uint32_t colour, float alpha);

// The parts of the family, registered in this order by SpriteTextFontTexture_Register.
void Graphics_RegisterSpriteDrawing();
void Graphics_RegisterTextDrawing();
void Graphics_RegisterTextures();
void SpriteTextFontTexture_Register();
// Fills the graphics registrar's family slot. Run once at start-up.
void SpriteTextFontTexture_RegisterModule();
