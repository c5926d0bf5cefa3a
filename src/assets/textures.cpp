// Textures (TXTR) and the texture-page entries (TPAG) that name them by file position.
#include "assets/textures.h"

#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/runtime_flags.h"

std::vector<int> g_TextureIds;

namespace {

constexpr uint32_t kPageTextureField = 20;  // signed 16-bit texture index of an entry
bool g_haveTextures = false;
bool g_pagesRemapped = false;

// Rewrites the texture index of every kept texture-page entry from the file's texture
// position to the created texture id.
void RemapPages(const GameImage& image) {
  if (!g_Walk.texturePages || !g_haveTextures || g_pagesRemapped) return;
  // The kept list must lie in this image: a walk that failed, or an earlier game file,
  // may have left another one behind.
  const uint8_t* begin = g_Walk.texturePages;
  if (begin < image.data || uint64_t(begin - image.data) + g_Walk.texturePagesLength > image.length)
    return;
  g_pagesRemapped = true;
  ByteRange list{g_Walk.texturePages, g_Walk.texturePagesLength};
  if (!list.Has(0, 4) || !list.Has(4, uint64_t(list.U32(0)) * 4)) return;
  const uint32_t count = list.U32(0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = list.U32(4 + 4 * i);
    if (!image.Has(at, kPageTextureField + 2)) continue;
    uint8_t* field = image.data + at + kPageTextureField;
    const int16_t position = int16_t(LoadU16(field));
    if (position < 0 || size_t(position) >= g_TextureIds.size()) {
      DebugConsole->Output("what!!!!\n");
      continue;
    }
    StoreI16(field, int16_t(g_TextureIds[size_t(position)]));
  }
}

}  // namespace

void Textures_Reset() {
  g_TextureIds.clear();
  g_haveTextures = false;
  g_pagesRemapped = false;
}

bool TPAG_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  ByteRange list{data, length};
  if (!list.Has(0, 4) || !list.Has(4, uint64_t(list.U32(0)) * 4)) {
    GameData_ReportDamage("its entry count is larger than the chunk");
    return false;
  }
  const uint32_t count = list.U32(0);
  Call(g_GameDataHooks.TexturePages_Forget);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = list.U32(4 + 4 * i);
    if (at == 0 || !image.Has(at, kPageTextureField + 2)) {
      GameData_ReportDamageAt(data + 4 + 4 * i,
                              "texture-page entry %u at offset %u lies outside the file", i, at);
      Call(g_GameDataHooks.TexturePages_Forget);
      return false;
    }
  }
  if (g_GameDataHooks.TexturePage_Register)
    for (uint32_t i = 0; i < count; ++i)
      g_GameDataHooks.TexturePage_Register(image.data + list.U32(4 + 4 * i));
  g_Walk.texturePages = data;
  g_Walk.texturePagesLength = length;
  // A file that puts its textures first gets its entries remapped here.
  RemapPages(image);
  return true;
}

bool TXTR_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  auto create = g_GameDataHooks.GR_Texture_CreateFromImage;
  if (!create) {
    DebugConsole->Output("No reader for chunk %s yet, skipped\n", GameData_CurrentChunk());
    return true;
  }
  ByteRange list{data, length};
  if (!list.Has(0, 4) || !list.Has(4, uint64_t(list.U32(0)) * 4)) {
    GameData_ReportDamage("its texture count is larger than the chunk");
    return false;
  }
  const uint32_t count = list.U32(0);
  const uint32_t entrySize = g_NewerRuntime ? 12 : 8;
  // Check every entry before creating any texture.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = list.U32(4 + 4 * i);
    if (at == 0 || !image.Has(at, entrySize)) {
      GameData_ReportDamageAt(data + 4 + 4 * i,
                              "texture entry %u at offset %u lies outside the file", i, at);
      return false;
    }
    const uint32_t imageAt = image.U32(at + entrySize - 4);
    if (imageAt == 0 || imageAt >= image.length) {
      GameData_ReportDamage("the image of texture %u at offset %u lies outside the file", i,
                            imageAt);
      return false;
    }
  }
  g_TextureIds.assign(count, -1);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = list.U32(4 + 4 * i);
    const uint32_t imageAt = image.U32(at + entrySize - 4);
    // The decoder may read no further than the chunk's length and never past the file.
    uint32_t available = image.length - imageAt;
    if (available > length) available = length;
    const bool scalable = (image.data[at] & 1) != 0;
    const int id = create(image.data + imageAt, available, 0, scalable);
    g_TextureIds[i] = id;
    if (g_NewerRuntime) {
      const uint32_t extra = image.U32(at + 4);
      if (extra != 0 && g_GameDataHooks.Texture_SetExtraWord)
        g_GameDataHooks.Texture_SetExtraWord(id, extra);
    }
  }
  g_haveTextures = true;
  RemapPages(image);
  Call(g_GameDataHooks.TextureGroups_RemapTextureIds, g_TextureIds.data(),
       int(g_TextureIds.size()));
  return true;
}
