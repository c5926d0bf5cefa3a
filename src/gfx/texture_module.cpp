// Start-up wiring of the texture table, the embedded images and the texture groups into
// the loader, the asset tables and the runner's shutdown.
#include <cstddef>
#include <cstring>
#include <vector>

#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/resource_builtins.h"
#include "gfx/embedded_images.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_records.h"
#include "run/runner_slots.h"
#include "sprite/bitmap.h"

namespace {

// Connects the texture table, the texture-page entries and the texture groups to the hook tables
// of the loader, the backgrounds and the shutdown. The small functions are adapters that fit
// existing calls to a hook's signature, and TextureRecords_Register installs them. The page
// entries of the game file pass through g_FilePages, which remembers them so that they can leave
// the live registry together. TextureRecords_Register has to run before the game file is read,
// since it supplies the chunk readers and page hooks for that.
int CreateFromImage(const uint8_t* image, uint32_t length, int, bool scalable) {
  return GR_Texture_CreateFromImage(image, length, scalable);
}

// The name points into the game-file image; null means that no group lists the texture.
const char* GroupName(int32_t texture) {
  const TextureGroup* group = TextureGroup_FindByTexture(texture);
  return group ? group->name : nullptr;
}
int32_t DebugLevel() { return g_TextureDebugMessages; }

TexturePageEntry* Entry(uint8_t* entry) { return reinterpret_cast<TexturePageEntry*>(entry); }

// A non-null entry wins and texture is then ignored; the texture id serves only a draw without an
// entry. DrawPart and DrawTiled choose the same way.
bool DrawGeneral(uint8_t* entry, int32_t texture, float left, float top, float w, float h, float x,
                 float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                 uint32_t c3, uint32_t c4, float alpha) {
  if (entry)
    return GR_TPE_DrawGeneral(Entry(entry), left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3,
                              c4, alpha);
  return GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3,
                                c4, alpha);
}

bool DrawPart(uint8_t* entry, int32_t texture, float left, float top, float w, float h, float x,
              float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (entry)
    return GR_TPE_DrawPart(Entry(entry), left, top, w, h, x, y, xscale, yscale, angle, colour, alpha);
  return GR_Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, angle, colour, alpha);
}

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

// Must run before the memory of the file's entries goes: an address left in the registry would
// still pass as live, and TextureHandle_Resolve would read through it.
void ForgetFilePages() {
  for (const void* e : g_FilePages) TextureHandles_UnregisterEntry(e);
  g_FilePages.clear();
}
// The entry is kept in both places because the registry also takes entries from other owners; the
// vector lets ForgetFilePages remove just those of the file.
void RegisterFilePage(const uint8_t* entry) {
  g_FilePages.push_back(entry);
  TextureHandles_RegisterEntry(entry);
}
// Entries lie in the game file at any offset: the field is copied out, not read in place.
int32_t PageTexture(const void* entry) {
  // The field is a signed 16-bit number, so stored bytes FF FF come out as -1, which is no valid
  // texture id.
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

void FreeTexture(int32_t id) { GR_Texture_Free(id); }
void PrefetchTexture(int32_t id) { GR_Texture_Prefetch(id); }
int32_t CreateFromBitmap(void* bitmap) {
  return GR_Texture_CreateFromBitmap(static_cast<CBitmap32*>(bitmap));
}

}  // namespace

// Each hook is filled only while it is null, so an implementation set earlier is kept and a second
// call changes no hook. The two chunk readers are registered without such a test.
void TextureRecords_Register() {
  if (!g_GameDataHooks.GR_Texture_CreateFromImage)
    g_GameDataHooks.GR_Texture_CreateFromImage = CreateFromImage;
  if (!g_GameDataHooks.Texture_SetExtraWord)
    g_GameDataHooks.Texture_SetExtraWord = [](int id, uint32_t extra) { Texture_SetExtraWord(id, extra); };
  if (!g_GameDataHooks.TextureGroups_RemapTextureIds)
    g_GameDataHooks.TextureGroups_RemapTextureIds = TextureGroups_RemapTextureIds;
  if (!g_GameDataHooks.TexturePages_Forget) g_GameDataHooks.TexturePages_Forget = ForgetFilePages;
  if (!g_GameDataHooks.TexturePage_Register) g_GameDataHooks.TexturePage_Register = RegisterFilePage;
  // Until this is set, TextureHandle_Resolve reports a live entry as a page without a texture.
  if (!g_TexturePageEntryTexture) g_TexturePageEntryTexture = PageTexture;
  GameData_RegisterChunkReader(ChunkTag("EMBI"), EmbeddedImages_Load);
  GameData_RegisterChunkReader(ChunkTag("TGIN"), TextureGroups_Load);

  BackgroundHooks& b = g_BackgroundHooks;
  if (!b.CreateTextureFromBitmap) b.CreateTextureFromBitmap = CreateFromBitmap;
  if (!b.FreeTexture) b.FreeTexture = FreeTexture;
  if (!b.PrefetchTexture) b.PrefetchTexture = PrefetchTexture;
  if (!b.DrawGeneral) b.DrawGeneral = DrawGeneral;
  if (!b.DrawPart) b.DrawPart = DrawPart;
  if (!b.DrawTiled) b.DrawTiled = DrawTiled;

  if (!g_RunnerFreeSteps.Textures) g_RunnerFreeSteps.Textures = FreeTextures;
  if (!g_RunnerFreeSteps.Backgrounds) g_RunnerFreeSteps.Backgrounds = Background_Free;
  // Texture_RegisterFunctions tests g_NewerRuntime when the hook is called, not here, so the flag
  // need not be known yet at this point.
  if (!g_ResourceFamilyHooks.Textures) g_ResourceFamilyHooks.Textures = Texture_RegisterFunctions;
  if (!g_ResourceSupportHooks.TextureGroupName) g_ResourceSupportHooks.TextureGroupName = GroupName;
  if (!g_ResourceSupportHooks.TextureDebugLevel) g_ResourceSupportHooks.TextureDebugLevel = DebugLevel;
}
