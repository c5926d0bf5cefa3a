// The font built-ins and the start-up wiring of the font table into the loader, the asset
// lookups, the memory report and the shutdown order.
#include <cstdint>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_data_hooks.h"
#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "assets/tags.h"
#include "core/hook.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "sprite/font.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

using Args = RValue*;

// Each handler takes its arguments by position, calls a Font_ function or a CFontKV getter and, if
// it has an answer, leaves it in r, with 1.0 and 0.0 for yes and no. The getters of font
// properties go through Arg, whose null for an index outside the table or an empty slot becomes a
// default value. Adding from a sprite, replacing and deleting test existence first and report a
// missing asset through VM_ThrowErrorText. FontTable_Register only stores functions in hooks, so
// the registration of the handlers, the load and the reset run when those hooks are called.
CFontKV* Arg(Args a, int i) {
  return Font_Data(VXGetInt32(a, i));
}

void F_FontExists(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = Font_Exists(VXGetInt32(a, 0)) ? 1.0 : 0.0;
}
// A missing font gives "<undefined>" here, while font_get_fontname gives an empty string for it.
void F_FontGetName(RValue& r, CInstance*, CInstance*, int, Args a) {
  RValue_SetString(&r, Font_GetName(VXGetInt32(a, 0)));
}
void F_FontGetFontName(RValue& r, CInstance*, CInstance*, int, Args a) {
  const CFontKV* f = Arg(a, 0);
  RValue_SetString(&r, f ? f->GetFontName() : "");
}
void F_FontGetSize(RValue& r, CInstance*, CInstance*, int, Args a) {
  const CFontKV* f = Arg(a, 0);
  r = f ? double(f->GetSize()) : 0.0;
}
void F_FontGetBold(RValue& r, CInstance*, CInstance*, int, Args a) {
  const CFontKV* f = Arg(a, 0);
  r = f && f->GetBold() ? 1.0 : 0.0;
}
void F_FontGetItalic(RValue& r, CInstance*, CInstance*, int, Args a) {
  const CFontKV* f = Arg(a, 0);
  r = f && f->GetItalic() ? 1.0 : 0.0;
}
void F_FontGetFirst(RValue& r, CInstance*, CInstance*, int, Args a) {
  const CFontKV* f = Arg(a, 0);
  // Code point 0 is a possible first character, so a missing font is told apart by -1.
  r = f ? double(f->GetFirst()) : -1.0;
}
void F_FontGetLast(RValue& r, CInstance*, CInstance*, int, Args a) {
  const CFontKV* f = Arg(a, 0);
  r = f ? double(f->GetLast()) : -1.0;
}
void F_FontAdd(RValue& r, CInstance*, CInstance*, int, Args a) {
  const char* name = VXGetString(a, 0);
  // A font that cannot be loaded raises no error here: the script receives the -1 of Font_Add.
  r = double(Font_Add(name, float(VXGetReal(a, 1)), VXGetBool(a, 2), VXGetBool(a, 3),
                      VXGetInt32(a, 4), VXGetInt32(a, 5)));
}
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int, Args a) {
  // The flag is global and stays set until the next call; r is left as the caller passed it.
  g_FontAddAntialias = VXGetBool(a, 0);
}
void F_FontAddGetEnableAA(RValue& r, CInstance*, CInstance*, int, Args) {
  r = g_FontAddAntialias ? 1.0 : 0.0;
}
// The proportional flag is on only for exactly 1.
bool Proportional(Args a, int i) {
  return VXGetInt32(a, i) == 1;
}

void RequireSprite(int32_t sprite, const char* message) {
  if (!Sprite_Exists(sprite)) VM_ThrowErrorText(message);
}

void F_FontAddSprite(RValue& r, CInstance*, CInstance*, int, Args a) {
  const int32_t sprite = VXGetInt32(a, 0);
  RequireSprite(sprite, "Trying to create font from non-existing sprite.");
  // Argument 1 is the code point of frame 0, and the following frames take the following code
  // points; the Ext variant takes the characters as a string instead.
  r = double(Font_AddSprite(sprite, VXGetInt32(a, 1), Proportional(a, 2), VXGetInt32(a, 3)));
}
void F_FontAddSpriteExt(RValue& r, CInstance*, CInstance*, int, Args a) {
  const int32_t sprite = VXGetInt32(a, 0);
  RequireSprite(sprite, "Trying to create font from non-existing sprite.");
  r = double(Font_AddSpriteExt(sprite, VXGetString(a, 1), Proportional(a, 2), VXGetInt32(a, 3)));
}
// The font is tested before the sprite, so when both are missing the font's message is the first
// one reported.
void RequireReplaceable(int32_t font, int32_t sprite) {
  if (!Font_Exists(font)) VM_ThrowErrorText("Trying to replace non-existing font.");
  RequireSprite(sprite, "Trying to replace font from non-existing sprite.");
}
void F_FontReplaceSprite(RValue& r, CInstance*, CInstance*, int, Args a) {
  const int32_t font = VXGetInt32(a, 0), sprite = VXGetInt32(a, 1);
  RequireReplaceable(font, sprite);
  // The font keeps its index, so the result is only whether the new font could be built; on 0.0
  // the old one is still in place.
  r = Font_ReplaceSprite(font, sprite, VXGetInt32(a, 2), Proportional(a, 3), VXGetInt32(a, 4))
          ? 1.0
          : 0.0;
}
void F_FontReplaceSpriteExt(RValue& r, CInstance*, CInstance*, int, Args a) {
  const int32_t font = VXGetInt32(a, 0), sprite = VXGetInt32(a, 1);
  RequireReplaceable(font, sprite);
  r = Font_ReplaceSpriteExt(font, sprite, VXGetString(a, 2), Proportional(a, 3), VXGetInt32(a, 4))
          ? 1.0
          : 0.0;
}
void F_FontDelete(RValue& r, CInstance*, CInstance*, int, Args a) {
  const int32_t font = VXGetInt32(a, 0);
  if (!Font_Exists(font)) VM_ThrowErrorText("Trying to delete non-existing font.");
  r = Font_Delete(font) ? 1.0 : 0.0;
}
// Accepts its two arguments without reading them and answers 0, so a call has no effect on any
// font.
void F_FontSetCacheSize(RValue& r, CInstance*, CInstance*, int, Args) {
  r = 0.0;
}

// The number is the argument count. The handlers ignore the count they are passed and index the
// array directly, so it must cover the highest index read: font_add reads 0 to 5 and is registered
// with 6. Two names, font_get_name and font_name, share one handler.
void RegisterFontFunctions() {
  Function_Add("font_exists", F_FontExists, 1);
  Function_Add("font_get_name", F_FontGetName, 1);
  Function_Add("font_name", F_FontGetName, 1);
  Function_Add("font_get_fontname", F_FontGetFontName, 1);
  Function_Add("font_get_size", F_FontGetSize, 1);
  Function_Add("font_get_bold", F_FontGetBold, 1);
  Function_Add("font_get_italic", F_FontGetItalic, 1);
  Function_Add("font_get_first", F_FontGetFirst, 1);
  Function_Add("font_get_last", F_FontGetLast, 1);
  Function_Add("font_add", F_FontAdd, 6);
  Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1);
  Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0);
  Function_Add("font_add_sprite", F_FontAddSprite, 4);
  Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4);
  Function_Add("font_replace_sprite", F_FontReplaceSprite, 5);
  Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5);
  Function_Add("font_delete", F_FontDelete, 1);
  Function_Add("font_set_cache_size", F_FontSetCacheSize, 2);
}

// Font_GetName answers a missing font with the text "<undefined>", which a caller of the lookup
// hook could take for a real name; null keeps the two cases apart.
const char* FontNameOrNull(int32_t index) {
  return Font_Exists(index) ? Font_GetName(index) : nullptr;
}

}  // namespace

void FontTable_Register() {
  GameData_RegisterChunkReader(ChunkTag("FONT"), Font_Load);
  // Font_Load also calls Font_Init itself, so the reset through this hook matters for a game file
  // without a FONT chunk, which would otherwise keep the earlier fonts.
  Fill(g_GameDataHooks.InitAssetTable[kAssetFonts], Font_Init);
  Fill(g_AssetHooks.FontFind, Font_Find);
  Fill(g_AssetHooks.FontName, FontNameOrNull);
  Fill(g_ResourceFamilyHooks.Fonts, RegisterFontFunctions);
  Fill(g_ResourceCountHooks.fonts, Font_CountUsed);
  Fill(g_RunnerFreeSteps.Fonts, Font_FreeAll);
}
