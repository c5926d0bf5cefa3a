// The sprites-and-images module's start-up registration: the decoders behind the device
// textures, the built-in image table, the texture table, embedded images and texture groups, the
// graphics and vertex-buffer built-ins, primitive drawing, the font and text state, and skeletal
// sprites, filled into the slots and hooks of the modules below.
#include "sprite/sprite_module.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_data_hooks.h"
#include "assets/options.h"
#include "assets/path.h"
#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "core/timing.h"
#include "gfx/draw_state.h"
#include "gfx/embedded_images.h"
#include "gfx/png_hook.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "run/bbox.h"
#include "run/frame_hooks.h"
#include "run/instance_record.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "sprite/bitmap.h"
#include "sprite/builtin_images.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/image_decode.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/surface_builtins.h"
#include "sprite/text.h"
#include "vm/instance.h"

namespace {

// Adapts the sprite, texture, font and skeleton code to the function slots that other modules call
// through, and fills those slots at start-up. Sprite_RegisterModule runs the Fill* functions in a
// set order, and because Fill leaves a taken slot alone, the first part to offer a function for a
// slot keeps it. The adapters convert argument types, turn a missing sprite or skeleton into a
// neutral answer (null, 0, -1 or false) and forward the call. The state kept here is g_FilePages,
// the list of texture page entries that must be unregistered again; the draw colour, alpha and
// depth are globals shared with the renderer.
bool DecodePng(const void* blob, uint32_t size, bool scalable, uint8_t** pixels, int* width,
               int* height) {
  // Both sizes start at -1 and are copied out even when decoding fails, so the caller has to test
  // the result before using them.
  int32_t w = -1, h = -1;
  *pixels = ReadPNG(blob, size, &w, &h, scalable);
  *width = w;
  *height = h;
  return *pixels != nullptr;
}

bool ReadPngHeader(const void* blob, uint32_t size, int* width, int* height) {
  int32_t w = -1, h = -1;
  // The result is kept apart from the sizes, which are written on failure too; a caller that
  // ignores false may be left with -1 by -1.
  const bool ok = ReadPNG_GetSize(blob, size, &w, &h);
  *width = w;
  *height = h;
  return ok;
}

void FillImageSlots() {
  Fill(g_GfxDecodePng, DecodePng);
  Fill(g_GfxFreePng, ReadPNG_FreeState);
  Fill(g_GfxReadPngHeader, ReadPngHeader);
  Fill(g_GfxIsBuiltInImage, EmbeddedImage_Contains);
  Fill(g_RunnerSlots.RegisterBuiltinImages, EmbeddedImage_RegisterBuiltin);
}

void SetCirclePrecision(int n) {
  GR_Draw_InitCircleTables(n);
}

// The sense is inverted: release mode on turns the checked vertex writers off.
void SetReleaseMode(bool on) {
  VertexBuffer_SetCheckedWriters(!on);
}

// The newer runtime starts each game fully opaque.
void SetDefaultDrawAlpha() {
  GR_Draw_SetAlpha(1.0f);
}

// Puts the draw state back to full alpha and the default colour by writing the globals directly,
// without going through the GR_Draw_ setters.
void ResetDrawDefaults() {
  g_DrawAlpha = 255;
  // The default's top byte is replaced by full alpha: a default of 0x12345678 becomes 0xFF345678.
  g_DrawColour = (g_DefaultDrawColour & 0xFFFFFFu) | 0xFF000000u;
}

// Stores the colour as the default as well as the current one; otherwise the next
// ResetDrawDefaults would bring the former default back.
void SetDrawColour(uint32_t colour) {
  g_DefaultDrawColour = colour;
  GR_Draw_SetColour(colour);
}

void PathLineStrip(const PathDrawVertex* vertices, int count) {
  GR_Draw_LineStrip16(vertices, count);
}
// Depth and colour reach the path code through functions, so it reads the values current at the
// time of the call, not those at registration.
float PathDepth() {
  return g_DrawDepth;
}
uint32_t PathColour() {
  return g_DrawColour;
}

// The vertex buffers go with the formats they were written in, before the device.
void FreeVertexBuffersAndFormats() {
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
}

void FillGraphicsSlots() {
  Fill(g_KVLRegistrars.Graphic, Graphics_RegisterBuiltins);
  Fill(g_KVLRegistrars.VertexBuffers, VertexBuffer_RegisterBuiltins);
  Fill(g_KVLRegistrars.VertexFormats, VertexFormat_RegisterBuiltins);
  Fill(g_RunnerSlots.SetCirclePrecision, SetCirclePrecision);
  Fill(g_RunnerSlots.VertexBuffers_SetReleaseMode, SetReleaseMode);
  // One free step covers both tables, so the order inside FreeVertexBuffersAndFormats holds
  // whatever the runner does around it.
  Fill(g_RunnerFreeSteps.VertexFormats, FreeVertexBuffersAndFormats);
  Fill(g_FrameHooks.SetDefaultDrawAlpha, SetDefaultDrawAlpha);
  // This is a fallback: FillFontSlots has already run by now, and if the text state took the slot
  // there, this call changes nothing.
  Fill(g_FrameHooks.ResetDrawDefaults, ResetDrawDefaults);
  Fill(g_OptionsHooks.SetDrawColour, SetDrawColour);
  // The game's "@@SleepMargin" constant: display_get_sleep_margin reads it back.
  Fill(g_OptionsHooks.SetSleepMargin,
       [](int32_t milliseconds) { g_SleepMargin = milliseconds < 0 ? 0 : milliseconds; });
  Fill(g_PathDrawLineStrip, PathLineStrip);
  Fill(g_PathDrawDepth, PathDepth);
  Fill(g_PathDrawColour, PathColour);
  VertexFormat_InstallLookup();
  VertexBuffer_InstallBufferHook();
  SurfaceBuiltins_RegisterModule();
}

void FillFontSlots() {
  FontTable_Register();
  Text_RegisterModule();
  SpriteTextFontTexture_RegisterModule();
}

// Gives null both for an unknown sprite and for one of another kind, so the adapters that start
// from a sprite index need only one test.
CSkeletonSprite* SkeletonOf(int32_t sprite) {
  CSprite* s = Sprite_Data(sprite);
  return s && s->kind == kSpriteSkeleton ? s->skeleton : nullptr;
}

// The new instance belongs to the caller, which gives it back through the destroySkeleton hook
// (Destroy below). An invalid skeleton yields null, not a half-usable instance.
CSkeletonInstance* NewSkeleton(int32_t sprite) {
  CSkeletonSprite* s = SkeletonOf(sprite);
  return s && s->IsValid() ? new CSkeletonInstance(s) : nullptr;
}

// The count comes from the sprite the instance shows now. The 0 is the same one that Frame and
// SetFrame pass, so count and position refer to the same animation; without a skeleton the count
// is 0.
int32_t FrameCount(CInstance* inst) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st ? int32_t(st->GetAnimationFrames(Sprite_Data(inst->sprite_index), 0)) : 0;
}

float Frame(CSkeletonInstance* st) {
  return st ? st->GetAnimationFrame(0) : 0.0f;
}
// The hook deals in whole frames while the skeleton keeps a float position, hence the conversion;
// a null skeleton is ignored.
void SetFrame(CSkeletonInstance* st, int32_t frame) {
  if (st) st->SetAnimationFrame(0, float(frame));
}

// The instance's pose arguments: image_index, position, scales and angle.
#define POSE(i) \
  (i)->image_index, (i)->x, (i)->y, (i)->image_xscale, (i)->image_yscale, (i)->image_angle

// False means no box was found, and without a skeleton the box array is left untouched. POSE
// expands to six arguments and evaluates its operand six times, so it should be given a plain
// variable, as here.
bool Box(CInstance* inst, int32_t box[4]) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->GetBoundingBox(box, POSE(inst));
}

bool Point(CInstance* inst, float px, float py) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionPoint(POSE(inst), px, py);
}

// The corners arrive as integers and are widened, because the skeleton test works in floats.
bool Rectangle(CInstance* inst, const int32_t r[4]) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st &&
         st->CollisionRectangle(POSE(inst), float(r[0]), float(r[1]), float(r[2]), float(r[3]));
}

// Unlike Rectangle, this passes the integer array on as it is.
bool Ellipse(CInstance* inst, const int32_t r[4]) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionEllipse(POSE(inst), r);
}

bool Line(CInstance* inst, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionLine(POSE(inst), float(xa), float(ya), float(xb), float(yb));
}

// Tests the skeleton against a plain sprite's mask. The sprite is a separate argument and need not
// be the one in other->sprite_index, while the pose and the box still come from other.
bool AgainstSprite(CInstance* inst, CInstance* other, int32_t otherSprite) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  CSprite* s = Sprite_Data(otherSprite);
  if (!st || !s || !other) return false;
  // The box is copied from the bbox fields in the order left, top, right, bottom. Nothing here
  // recomputes them, so they have to be up to date before the call.
  const int32_t box[4] = {other->bbox_left, other->bbox_top, other->bbox_right, other->bbox_bottom};
  return st->CollisionMask(POSE(inst), s, box, POSE(other));
}

// Both sides need a skeleton; if either has none the answer is false, and the mixed case is left
// to AgainstSprite.
bool AgainstSkeleton(CInstance* inst, CInstance* other) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  CSkeletonInstance* os = SkeletonInstance_Of(other);
  return st && os && st->CollisionSkeleton(POSE(inst), os, POSE(other));
}

#undef POSE

// Counterpart of NewSkeleton and Copy; deleting null does nothing, so instances without a skeleton
// need no test.
void Destroy(CSkeletonInstance* st) {
  delete st;
}
CSkeletonInstance* Copy(const CSkeletonInstance* st) {
  return st ? CSkeletonInstance::CopyOf(st) : nullptr;
}

// Any sprite without a skeleton has 0 pages, so a loop over the pages simply does not run.
int32_t PageCount(int32_t sprite) {
  CSkeletonSprite* s = SkeletonOf(sprite);
  return s ? s->GetAtlasPageCount() : 0;
}

int32_t PageTexture(int32_t sprite, int32_t page) {
  CSkeletonSprite* s = SkeletonOf(sprite);
  return s ? s->GetAtlasPageTexture(page) : -1;
}

void FillSkeletonSlots() {
  // This is a setting of the skeleton runtime, not a slot: y grows downwards. It is made before
  // the hooks that build and pose skeletons are offered.
  skel::Skel_SetYDown(true);
  Fill(g_InstanceSpriteHooks.newSkeleton, NewSkeleton);
  Fill(g_InstanceSpriteHooks.skeletonFrameCount, FrameCount);
  Fill(g_InstanceSpriteHooks.skeletonFrame, Frame);
  Fill(g_InstanceSpriteHooks.setSkeletonFrame, SetFrame);
  Fill(g_BBoxHooks.skeletonBox, Box);
  Fill(g_BBoxHooks.skeletonPoint, Point);
  Fill(g_BBoxHooks.skeletonRectangle, Rectangle);
  Fill(g_BBoxHooks.skeletonEllipse, Ellipse);
  Fill(g_BBoxHooks.skeletonLine, Line);
  Fill(g_BBoxHooks.skeletonSprite, AgainstSprite);
  Fill(g_BBoxHooks.skeletonSkeleton, AgainstSkeleton);
  Fill(Instance_Hooks.destroySkeleton, Destroy);
  Fill(g_InstanceRecordHooks.copySkeleton, Copy);
  Fill(g_RunnerSlots.Spine_ErrorCount, SkeletonSprite_ErrorCount);
  Fill(g_RunnerSlots.Spine_LastError, SkeletonSprite_LastError);
  Fill(g_TextureGroupHooks.AtlasPageCount, PageCount);
  Fill(g_TextureGroupHooks.AtlasPageTexture, PageTexture);
  SkeletonBuiltins_Register();
}

// The unnamed int is part of the hook's signature but has no use in texture creation, so it is
// dropped here.
int CreateFromImage(const uint8_t* image, uint32_t length, int, bool scalable) {
  return GR_Texture_CreateFromImage(image, length, scalable);
}

// Returns the group's own name, not a copy, so the pointer is good only while the group keeps it;
// a texture outside every group gives null.
const char* GroupName(int32_t texture) {
  const TextureGroup* group = TextureGroup_FindByTexture(texture);
  return group ? group->name : nullptr;
}
int32_t DebugLevel() {
  return g_TextureDebugMessages;
}

// The hooks hand entries over as raw bytes; this only changes the view of them, so writes through
// the result reach the entry itself.
TexturePageEntry* Entry(uint8_t* entry) {
  return reinterpret_cast<TexturePageEntry*>(entry);
}

// The entry takes precedence: texture is used only when entry is null. DrawPart and DrawTiled
// choose in the same way.
bool DrawGeneral(uint8_t* entry, int32_t texture, float left, float top, float w, float h, float x,
                 float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                 uint32_t c3, uint32_t c4, float alpha) {
  if (entry)
    return GR_TPE_DrawGeneral(Entry(entry), left, top, w, h, x, y, xscale, yscale, angle, c1, c2,
                              c3, c4, alpha);
  return GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3,
                                c4, alpha);
}

bool DrawPart(uint8_t* entry, int32_t texture, float left, float top, float w, float h, float x,
              float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (entry)
    return GR_TPE_DrawPart(Entry(entry), left, top, w, h, x, y, xscale, yscale, angle, colour,
                           alpha);
  return GR_Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, angle, colour, alpha);
}

// The two zeros have no counterpart among the hook's parameters; both branches pass the same ones.
bool DrawTiled(uint8_t* entry, int32_t texture, float x, float y, float xscale, float yscale,
               bool tileX, bool tileY, float rl, float rt, float rw, float rh, uint32_t colour,
               float alpha) {
  if (entry)
    return GR_TPE_DrawTiled(Entry(entry), 0, 0, x, y, xscale, yscale, tileX, tileY, rl, rt, rw, rh,
                            colour, alpha);
  return GR_Texture_DrawTiled(texture, 0, 0, x, y, xscale, yscale, tileX, tileY, rl, rt, rw, rh,
                              colour, alpha);
}

// The entries of the game file's TPAG chunk, kept in the registry of live entries.
std::vector<const void*> g_FilePages;

// Unregisters each entry before the list is cleared, since the list is the only record here of
// what was registered. A second call finds it empty and does nothing.
void ForgetFilePages() {
  for (const void* e : g_FilePages) TextureHandles_UnregisterEntry(e);
  g_FilePages.clear();
}
// Only the pointer is kept, so the game file's memory has to stay in place until ForgetFilePages
// has run.
void RegisterFilePage(const uint8_t* entry) {
  g_FilePages.push_back(entry);
  TextureHandles_RegisterEntry(entry);
}
// Entries lie in the game file at any offset: the field is copied out, not read in place.
int32_t PageTexture(const void* entry) {
  // The field is a signed 16-bit number, widened on return: the bytes FF FF come back as -1, not
  // 65535.
  int16_t page = 0;
  std::memcpy(&page, static_cast<const uint8_t*>(entry) + offsetof(TexturePageEntry, texturePage),
              sizeof page);
  return page;
}
// Shutdown: the file's entries go with the textures they name.
void FreeTextures() {
  ForgetFilePages();
  GR_Texture_FreeAll();
}

void FreeTexture(int32_t id) {
  GR_Texture_Free(id);
}
void PrefetchTexture(int32_t id) {
  GR_Texture_Prefetch(id);
}
// The hook carries the bitmap as void*, and nothing checks the cast: the caller must pass a
// CBitmap32.
int32_t CreateFromBitmap(void* bitmap) {
  return GR_Texture_CreateFromBitmap(static_cast<CBitmap32*>(bitmap));
}

void FillTextureSlots() {
  Fill(g_GameDataHooks.GR_Texture_CreateFromImage, CreateFromImage);
  Fill(g_GameDataHooks.Texture_SetExtraWord,
       [](int id, uint32_t extra) { Texture_SetExtraWord(id, extra); });
  Fill(g_GameDataHooks.TextureGroups_RemapTextureIds, TextureGroups_RemapTextureIds);
  // Forget and Register work on the same list and belong together: entries registered by another
  // function would not be found by ForgetFilePages.
  Fill(g_GameDataHooks.TexturePages_Forget, ForgetFilePages);
  Fill(g_GameDataHooks.TexturePage_Register, RegisterFilePage);
  // Two functions here are named PageTexture; the slot's type selects the one that takes an entry
  // pointer, not the one for atlas pages.
  Fill(g_TexturePageEntryTexture, PageTexture);
  GameData_RegisterChunkReader(ChunkTag("EMBI"), EmbeddedImages_Load);
  GameData_RegisterChunkReader(ChunkTag("TGIN"), TextureGroups_Load);

  BackgroundHooks& b = g_BackgroundHooks;
  Fill(b.CreateTextureFromBitmap, CreateFromBitmap);
  Fill(b.FreeTexture, FreeTexture);
  Fill(b.PrefetchTexture, PrefetchTexture);
  Fill(b.DrawGeneral, DrawGeneral);
  Fill(b.DrawPart, DrawPart);
  Fill(b.DrawTiled, DrawTiled);

  Fill(g_RunnerFreeSteps.Textures, FreeTextures);
  Fill(g_RunnerFreeSteps.Backgrounds, Background_Free);
  Fill(g_ResourceFamilyHooks.Textures, Texture_RegisterFunctions);
  Fill(g_ResourceSupportHooks.TextureGroupName, GroupName);
  Fill(g_ResourceSupportHooks.TextureDebugLevel, DebugLevel);
}

}  // namespace

// Has to run before other modules call through these slots. The surface built-ins come in with the
// graphics part, by way of SurfaceBuiltins_RegisterModule.
void Sprite_RegisterModule() {
  FillImageSlots();
  FillTextureSlots();
  SpriteTable_Register();
  FillSkeletonSlots();
  // The text state's reset is the frame's draw-defaults reset: it goes in before the
  // graphics part offers its own.
  FillFontSlots();
  FillGraphicsSlots();
}
