// The sprite drawing built-ins, the texture and uv built-ins, and the sprite entry points
// for compiled code: they check their arguments and hand them to sprite drawing and the
// texture table.
#include "sprite/draw_sprite_builtins.h"
#include "core/builtin_signature.h"
#include "core/hook.h"

#include <cmath>

#include "assets/background.h"
#include "assets/font_table.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/d3d_textures.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "gfx/real_array.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "run/instance_variables.h"
#include "sprite/font.h"
#include "sprite/graphics_builtins.h"
#include "sprite/image_decode.h"
#include "sprite/sprite.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Turns script arguments into calls on sprites, fonts, tile sets and the texture table. A built-in
// resolves its asset index first and raises when the asset is missing, then either calls one draw
// method or writes a handle or coordinate array into the result. Scripts reach these functions
// through the names added at registration, while compiled code calls the Graphics_ entry points
// with values already typed. A texture value may be a plain id or the address of a texture-page
// entry, and IsEntryHandle decides which before anything is dereferenced.
CInstance* g_InstanceBeingDrawn = nullptr;

namespace {

using A = RValue*;

constexpr uint32_t kWhite = 0xFFFFFFu;

inline int32_t I(A a, int i) {
  return VXGetInt32(a, i);
}
inline float N(A a, int i) {
  return VXGetFloat(a, i);
}
// Keeps the bits of the signed value, so -1 becomes 0xFFFFFFFF.
inline uint32_t C(A a, int i) {
  return uint32_t(VXGetInt32(a, i));
}
float Alpha() {
  return GR_Draw_GetAlpha();
}

// Without an instance the answer is 0, so a negative sub-image then selects frame 0.
float ImageIndex(CInstance* self) {
  return self ? Instance_GetImageIndex(self) : 0.0f;
}

// Reads the sub-image (a negative one is the floor of the caller's image_index), then the
// sprite; a sprite that does not exist raises.
CSprite* SpriteArgs(A a, CInstance* self, int32_t* subimg) {
  // With image_index 2.7, a sub-image of -1 becomes frame 2. The callers use the returned sprite
  // without a null check, so they depend on the raise below not coming back.
  int32_t frame = I(a, 1);
  if (frame < 0) frame = Double_FloorInt32(ImageIndex(self));
  *subimg = frame;
  CSprite* s = Sprite_Data(I(a, 0));
  if (!s) VM_ThrowErrorText("Trying to draw non-existing sprite.");
  return s;
}

// Vector and skeletal sprites refused by a built-in with its own messages.
void RefuseKinds(const CSprite* s, const char* name) {
  if (s->kind == kSpriteBitmap) return;
  // Static storage keeps the text alive once the raise has left this function, and one buffer per
  // thread stops threads overwriting each other's message. The next refusal on the same thread
  // reuses it.
  static thread_local char message[160];
  std::snprintf(message, sizeof message, "%s: not supported for %s", name,
                s->kind == kSpriteVector ? "vector sprites" : "skeleton based sprites");
  VM_ThrowErrorText(message);
}

KV_BUILTIN(F_DrawSelf) {
  (void)args;
  (void)result;
  // A struct or the global object has no sprite to draw.
  if (!Instance_OfSelf(self)) return;
  CSprite* s = Sprite_Data(self->sprite_index);
  if (!s) VM_ThrowErrorText("Trying to draw non-existing sprite.");
  // Names the instance for code that runs inside Draw, and is set back to null once Draw returns.
  // The image index is passed with its fraction here, whereas the built-ins that go through
  // SpriteArgs pass a whole frame.
  g_InstanceBeingDrawn = self;
  s->Draw(ImageIndex(self), self->x, self->y, self->image_xscale, self->image_yscale,
          self->image_angle, self->image_blend, self->image_alpha);
  g_InstanceBeingDrawn = nullptr;
}

KV_BUILTIN(F_DrawSprite) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  s->DrawSimple(f, N(args, 2), N(args, 3));
}

KV_BUILTIN(F_DrawSpriteExt) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  s->Draw(float(f), N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6), C(args, 7),
          N(args, 8));
}

KV_BUILTIN(F_DrawSpriteGeneral) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  RefuseKinds(s, "draw_sprite_general");
  s->DrawGeneral(f, N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6), N(args, 7),
                 N(args, 8), N(args, 9), N(args, 10), C(args, 11), C(args, 12), C(args, 13),
                 C(args, 14), N(args, 15));
}

KV_BUILTIN(F_DrawSpritePart) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  RefuseKinds(s, "draw_sprite_part");
  // The plain form fixes both scales at 1 and the blend at white, and takes its alpha from the
  // current draw state; the ext form reads all four from its arguments.
  s->DrawPart(f, N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6), N(args, 7), 1, 1,
              kWhite, Alpha());
}

KV_BUILTIN(F_DrawSpritePartExt) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  RefuseKinds(s, "draw_sprite_part_ext");
  s->DrawPart(f, N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6), N(args, 7), N(args, 8),
              N(args, 9), C(args, 10), N(args, 11));
}

KV_BUILTIN(F_DrawSpritePos) {
  (void)result;
  (void)self;
  // SpriteArgs is not used here, so a negative sub-image reaches DrawPos unchanged instead of
  // being replaced by the caller's image_index.
  CSprite* s = Sprite_Data(I(args, 0));
  if (!s) VM_ThrowErrorText("Trying to draw non-existing sprite.");
  RefuseKinds(s, "draw_sprite_pos");
  s->DrawPos(I(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6), N(args, 7),
             N(args, 8), N(args, 9), 0xFFFFFFFFu, N(args, 10));
}

KV_BUILTIN(F_DrawSpriteStretched) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  s->DrawStretched(f, N(args, 2), N(args, 3), N(args, 4), N(args, 5), kWhite, Alpha());
}

KV_BUILTIN(F_DrawSpriteStretchedExt) {
  (void)result;
  int32_t f;
  CSprite* s = SpriteArgs(args, self, &f);
  s->DrawStretched(f, N(args, 2), N(args, 3), N(args, 4), N(args, 5), C(args, 6), N(args, 7));
}

// The room's size is passed as the extent to tile, so without a running room nothing is drawn.
// That test comes before SpriteArgs, which means a missing sprite does not raise in that case.
void DrawTiled(A a, CInstance* self, float xs, float ys, uint32_t colour, float alpha) {
  if (!g_RunRoom) return;
  int32_t f;
  CSprite* s = SpriteArgs(a, self, &f);
  s->DrawTiled(f, N(a, 2), N(a, 3), xs, ys, true, true, 0, 0, float(g_RunRoom->width),
               float(g_RunRoom->height), colour, alpha);
}

KV_BUILTIN(F_DrawSpriteTiled) {
  (void)result;
  DrawTiled(args, self, 1, 1, kWhite, Alpha());
}

KV_BUILTIN(F_DrawSpriteTiledExt) {
  (void)result;
  // Repeats the test in DrawTiled because arguments 4 to 7 are converted before that call is
  // entered; without it, a bad argument could raise even when there is no room to draw in.
  if (!g_RunRoom) return;
  DrawTiled(args, self, N(args, 4), N(args, 5), C(args, 6), N(args, 7));
}

// ---- Textures and texture coordinates ------------------------------------------------------

void SetHandle(RValue& r, intptr_t value) {
  RValue_Free(&r);
  r.kind = KIND_PTR;
  r.flags = 0;
  r.ptr = reinterpret_cast<void*>(value);
}

// A texture handle names an entry only while the registry of live texture-page entries
// holds it; any other value, however large, is a texture id and is never followed.
bool IsEntryHandle(intptr_t value) {
  return TextureHandles_IsEntry(reinterpret_cast<const void*>(value));
}

// The coordinates of an entry, or the defaults without one.
void ReturnUvs(RValue& r, const TexturePageEntry* e, int count) {
  // Slots 0 to 3 are left, top, right and bottom as fractions of the page; 4 and 5 are the entry's
  // offsets, unscaled; 6 and 7 are the share of the original size that was kept. An entry at x 64
  // with cropWidth 32 on a 256-wide page gives 0.25 and 0.375, and a width of 24 out of an
  // original 32 gives 0.75. A missing or zero-sized page texture leaves all eight defaults in
  // place.
  double v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (e) {
    const D3DTexture* t = GR_Texture_GetD3DTexture(e->texturePage);
    if (t && t->width > 0 && t->height > 0) {
      const float rw = 1.0f / float(t->width), rh = 1.0f / float(t->height);
      v[0] = double(float(e->x) * rw);
      v[1] = double(float(e->y) * rh);
      v[2] = double(float(e->x + e->cropWidth) * rw);
      v[3] = double(float(e->y + e->cropHeight) * rh);
      v[4] = double(e->xOffset);
      v[5] = double(e->yOffset);
      // The test avoids dividing by zero; an entry with no original size counts as untrimmed.
      v[6] = e->originalWidth ? double(e->width) / double(e->originalWidth) : 1.0;
      v[7] = e->originalHeight ? double(e->height) / double(e->originalHeight) : 1.0;
    }
  }
  Graphics_ReturnRealArrayOf(r, count, v);
}

// Follows the same negative sub-image rule as SpriteArgs, but leaves the sprite lookup to the
// caller, whose error text differs.
int32_t TextureSubimg(A a, CInstance* self) {
  int32_t f = I(a, 1);
  if (f < 0) f = Double_FloorInt32(ImageIndex(self));
  return f;
}

KV_BUILTIN(F_SpriteGetTexture) {
  const int32_t f = TextureSubimg(args, self);
  CSprite* s = Sprite_Data(I(args, 0));
  if (!s) VM_ThrowErrorText("Trying to get texture from non-existing sprite.");
  if (s->kind != kSpriteBitmap) {
    // Stored before RefuseKinds raises, so the result already holds a number at that point.
    // SetHandle below is meant for bitmap sprites only.
    result = -1.0;
    RefuseKinds(s, "sprite_get_texture");
  }
  SetHandle(result, s->GetFrameTexture(f));
}

KV_BUILTIN(F_SpriteGetUvs) {
  const int32_t f = TextureSubimg(args, self);
  CSprite* s = Sprite_Data(I(args, 0));
  if (!s) VM_ThrowErrorText("Trying to get texture from non-existing sprite.");
  if (s->kind != kSpriteBitmap)
    VM_ThrowErrorText("sprite_get_uvs: not supported for vector sprites");
  // A sprite without frames answers the default coordinates.
  const TexturePageEntry* e = s->frameCount > 0 ? s->EntryAt(s->WrapFrame(f)) : nullptr;
  ReturnUvs(result, e, 8);
}

CFontKV* FontArg(A a) {
  CFontKV* f = Font_Data(I(a, 0));
  if (!f) VM_ThrowErrorText("trying to get texture from non-existing font");
  return f;
}

KV_BUILTIN(F_FontGetTexture) {
  (void)self;
  SetHandle(result, FontArg(args)->GetTexture());
}

KV_BUILTIN(F_FontGetUvs) {
  (void)self;
  // Asks for four values, so a font returns just the page edges, without offsets or kept shares. A
  // font with no entry returns 0, 0, 1, 1.
  ReturnUvs(result, FontArg(args)->entry, 4);
}

CBackground* TileSetArg(A a) {
  CBackground* b = Background_Data(I(a, 0));
  if (!b) VM_ThrowErrorText("Trying to get texture from non-existing background.");
  return b;
}

KV_BUILTIN(F_TextureGetUvs) {
  (void)self;
  // A plain texture id is not an entry, so it gets the default coordinates even when that texture
  // exists.
  const intptr_t handle = VXGetPtrOrInt(args, 0);
  ReturnUvs(result,
            IsEntryHandle(handle) ? reinterpret_cast<const TexturePageEntry*>(handle) : nullptr, 8);
}

// The range test has to come before the narrowing cast: with 64-bit pointers, 0x100000003 would
// otherwise be cut to 3 and name an unrelated texture. Entry handles answer false, so the width
// and height built-ins return 1 for them, and preload and priority do nothing.
bool TextureInUse(intptr_t v) {
  return !IsEntryHandle(v) && v >= 0 && v <= INT32_MAX && GR_Texture_Exists(int32_t(v));
}

KV_BUILTIN(F_TextureGetWidth) {
  (void)self;
  const intptr_t v = VXGetPtrOrInt(args, 0);
  result = TextureInUse(v) ? double(GR_Texture_GetWidthFraction(int32_t(v))) : 1.0;
}

KV_BUILTIN(F_TextureGetHeight) {
  (void)self;
  const intptr_t v = VXGetPtrOrInt(args, 0);
  result = TextureInUse(v) ? double(GR_Texture_GetHeightFraction(int32_t(v))) : 1.0;
}

KV_BUILTIN(F_TexturePreload) {
  (void)self;
  (void)result;
  const intptr_t v = VXGetPtrOrInt(args, 0);
  if (TextureInUse(v)) GR_Texture_Prefetch(int32_t(v));
}

KV_BUILTIN(F_TextureSetPriority) {
  (void)self;
  (void)result;
  const intptr_t v = VXGetPtrOrInt(args, 0);
  // The priority argument is converted only when the texture is in use, so an unknown id is
  // ignored without looking at it.
  if (TextureInUse(v)) GR_Texture_SetPriority(int32_t(v), I(args, 1));
}

KV_BUILTIN(F_TextureGlobalScale) {
  (void)self;
  (void)result;
  const int32_t scale = I(args, 0);
  // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0 and passes, 6 & 5
  // is 4 and is refused. Zero would pass that bit test too, which is why the sign test comes
  // first.
  if (scale <= 0 || (scale & (scale - 1)) != 0)
    VM_ThrowErrorText(
        "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  g_TextureGlobalScale = scale;
}

}  // namespace

// ---- Entry points for compiled code ----------------------------------------------------

namespace {

// Writes the replacement frame back through the pointer, so the caller's own sub-image changes.
// Unlike SpriteArgs, it converts image_index with Double_SaturateInt32 instead of the floor.
CSprite* EntrySprite(CInstance* self, int32_t sprite, int32_t* subimg) {
  if (*subimg < 0) *subimg = Double_SaturateInt32(ImageIndex(self));
  CSprite* s = Sprite_Data(sprite);
  if (!s) {
    static thread_local char message[64];
    // The longest text, with an 11-character number, takes 37 bytes including the terminator, so
    // 64 is enough.
    std::snprintf(message, sizeof message, "Unable to render sprite %d\n", sprite);
    VM_ThrowErrorText(message);
  }
  return s;
}

}  // namespace

void Graphics_DrawSprite(CInstance* self, int32_t sprite, int32_t subimg, float x, float y) {
  // EntrySprite has to run before subimg is read as an argument, because it may replace a negative
  // value in that same variable.
  EntrySprite(self, sprite, &subimg)->DrawSimple(subimg, x, y);
}

void Graphics_DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimg, float x, float y,
                            float xscale, float yscale, float rot, uint32_t colour, float alpha) {
  // Drops the top byte of the colour, so 0xFF0000FF is drawn as 0x0000FF; opacity comes only from
  // the separate alpha.
  EntrySprite(self, sprite, &subimg)
      ->Draw(float(subimg), x, y, xscale, yscale, rot, colour & 0xFFFFFFu, alpha);
}

// ---- Registration -----------------------------------------------------------------------------

void Graphics_RegisterSpriteDrawing() {
  // Each count is one more than the highest argument index the function reads: draw_sprite_general
  // reads 0 to 15 and is added with 16. Keep the two in step when changing a signature.
  Function_Add("draw_self", F_DrawSelf, 0);
  Function_Add("draw_sprite", F_DrawSprite, 4);
  Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9);
  Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16);
  Function_Add("draw_sprite_part", F_DrawSpritePart, 8);
  Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12);
  Function_Add("draw_sprite_pos", F_DrawSpritePos, 11);
  Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6);
  Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8);
  Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4);
  Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8);
}

// The tile-set texture built-ins: the layer family registers them, in its own list.
void F_TilesetGetTexture(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // Checks the argument count itself, before TileSetArg reads the first argument.
  if (argc != 1) VM_ThrowError("tileset_get_texture() - wrong number of arguments");
  SetHandle(r, intptr_t(TileSetArg(a)->GetTexture()));
}

void F_TilesetGetUVs(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc != 1) VM_ThrowError("tileset_get_uvs() - wrong number of arguments");
  // A background's texturePage field is treated as the address of an entry, unlike the field of
  // the same name in TexturePageEntry, which is passed on to look up a texture. A null address
  // yields the default coordinates.
  ReturnUvs(r, reinterpret_cast<const TexturePageEntry*>(TileSetArg(a)->texturePage), 8);
}

// Takes an untyped pointer, so callers do not need the entry type. It must be null or point to a
// TexturePageEntry, since it is followed without consulting the handle registry.
void TileSet_ReturnEntryUVs(RValue& result, const void* entry) {
  ReturnUvs(result, static_cast<const TexturePageEntry*>(entry), 8);
}

void Graphics_RegisterTextures() {
  Function_Add("sprite_get_texture", F_SpriteGetTexture, 2);
  Function_Add("sprite_get_uvs", F_SpriteGetUvs, 2);
  Function_Add("font_get_texture", F_FontGetTexture, 1);
  Function_Add("font_get_uvs", F_FontGetUvs, 1);
  Function_Add("texture_get_uvs", F_TextureGetUvs, 1);
  Function_Add("texture_get_width", F_TextureGetWidth, 1);
  Function_Add("texture_get_height", F_TextureGetHeight, 1);
  Function_Add("texture_preload", F_TexturePreload, 1);
  Function_Add("texture_set_priority", F_TextureSetPriority, 2);
  Function_Add("texture_global_scale", F_TextureGlobalScale, 1);
}

void SpriteTextFontTexture_Register() {
  Graphics_RegisterSpriteDrawing();
  Graphics_RegisterTextDrawing();
  Graphics_RegisterTextures();
}

void SpriteTextFontTexture_RegisterModule() {
  // Hands over the function itself instead of calling it, so this line alone adds no built-in
  // names.
  Fill(g_GraphicsFamilies.SpritesTextFontsTextures, SpriteTextFontTexture_Register);
}
