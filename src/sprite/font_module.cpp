/*
 * Calls three registration functions in sequence, starting with the font table's.
 */
#include "sprite/font_module.h"

#include "assets/font_table.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/text.h"

void Fonts_RegisterModule() {
  FontTable_Register();
  Text_RegisterModule();
  SpriteTextFontTexture_RegisterModule();
}
