// TGIN: a version (0 or 1), a count and the offsets of group records; each record holds
// six offsets: the name and five lists (u32 n, then n entries).
#include "gfx/texture_groups.h"

#include <cstring>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "core/memory_manager.h"

// Loads the named texture groups of the game file and answers lookups by name, texture id or
// index. TextureGroups_Load builds a new table and publishes it only once the records have passed
// their bounds checks. Names and the sprite, font and tile-set lists stay pointers into the
// game-file image, which must therefore outlive the table; only the texture lists are allocated.
// The atlas hooks must be set before loading, because they decide the size of those lists, and
// TextureGroups_RemapTextureIds must follow to turn page numbers into texture ids.
TextureGroupHooks g_TextureGroupHooks;

namespace {

TextureGroup* g_Groups = nullptr;
int32_t g_GroupCount = 0;

// A list at `at`: its length and entries, checked against the image.
bool ReadList(const GameImage& image, uint32_t at, int32_t* count, const uint32_t** entries) {
  *count = 0;
  *entries = nullptr;
  // Offset 0 stands for an empty list and is no error.
  if (at == 0) return true;
  if (!image.Has(at, 4)) return false;
  const uint32_t n = image.U32(at);
  // The length must fit int32_t, and the product is taken in 64 bits so that a huge n cannot wrap
  // past the check. With at = 100 and n = 3 the entries take 12 bytes from 104.
  if (n > 0x7FFFFFFF || !image.Has(at + 4, uint64_t(n) * 4)) return false;
  *count = int32_t(n);
  *entries = reinterpret_cast<const uint32_t*>(image.data + at + 4);
  return true;
}

uint32_t Entry(const uint32_t* list, int32_t i) {
  return LoadListEntry(list, i);
}

}  // namespace

uint32_t LoadListEntry(const uint32_t* list, int32_t i) {
  return LoadU32(reinterpret_cast<const uint8_t*>(list + i));
}

void TextureGroups_Free() {
  for (int32_t i = 0; i < g_GroupCount; ++i) KV_FREE(g_Groups[i].textures);
  delete[] g_Groups;
  g_Groups = nullptr;
  g_GroupCount = 0;
}

bool TextureGroups_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  // The old table goes first, so a failed load leaves no groups rather than the previous ones.
  TextureGroups_Free();
  ByteRange chunk{data, length};
  if (!chunk.Has(0, 8)) {
    GameData_ReportDamage("the chunk is too short for its version and count");
    return false;
  }
  const uint32_t version = chunk.U32(0);
  if (version > 1) {
    GameData_ReportDamage("its version %u is not known", version);
    return false;
  }
  const uint32_t count = chunk.U32(4);
  if (!chunk.Has(8, uint64_t(count) * 4)) {
    GameData_ReportDamage("its group count is larger than the chunk");
    return false;
  }
  if (count == 0) return true;
  auto* groups = new TextureGroup[count]();
  int32_t made = 0;
  auto fail = [&](const char* what, uint32_t i) {
    GameData_ReportDamage("texture group %u: %s lies outside the file", i, what);
    // made counts the groups whose textures array exists. The record being read when a check fails
    // has none yet, so only the earlier ones are freed.
    for (int32_t k = 0; k < made; ++k) KV_FREE(groups[k].textures);
    delete[] groups;
    return false;
  };
  for (uint32_t i = 0; i < count; ++i) {
    TextureGroup& g = groups[i];
    // The chunk holds offsets into the whole image, which is why records are checked against image
    // and not chunk.
    const uint32_t at = chunk.U32(8 + 4 * i);
    if (at == 0 || !image.Has(at, 24)) return fail("the record", i);
    if (!image.String(image.U32(at), &g.name)) return fail("the name", i);
    const uint32_t* pages = nullptr;
    int32_t pageCount = 0;
    if (!ReadList(image, image.U32(at + 4), &pageCount, &pages)) return fail("the texture list", i);
    if (!ReadList(image, image.U32(at + 8), &g.spriteCount, &g.sprites))
      return fail("the sprite list", i);
    if (!ReadList(image, image.U32(at + 12), &g.skeletonSpriteCount, &g.skeletonSprites))
      return fail("the skeletal sprite list", i);
    if (!ReadList(image, image.U32(at + 16), &g.fontCount, &g.fonts))
      return fail("the font list", i);
    if (!ReadList(image, image.U32(at + 20), &g.tileSetCount, &g.tileSets))
      return fail("the tile-set list", i);
    // The skeletons of the sprite chunk, read before this one, add their atlas pages.
    int64_t total = pageCount;
    for (int32_t s = 0; s < g.skeletonSpriteCount; ++s) {
      if (!g_TextureGroupHooks.AtlasPageCount) break;
      const int32_t pagesOfSkeleton =
          g_TextureGroupHooks.AtlasPageCount(int32_t(Entry(g.skeletonSprites, s)));
      if (pagesOfSkeleton > 0) total += pagesOfSkeleton;
    }
    if (total > 0x7FFFFFF) return fail("the texture count", i);
    g.pageCount = pageCount;
    g.textureCount = int32_t(total);
    g.textures = static_cast<int32_t*>(KV_ALLOC_ZERO(size_t(total ? total : 1) * 4));
    ++made;
    for (int32_t p = 0; p < pageCount; ++p) g.textures[p] = int32_t(Entry(pages, p));
    int32_t next = pageCount;
    // This pass asks the hooks again, so next < textureCount keeps it inside the array sized by
    // the first pass. With 2 file pages and one skeleton of 3 pages, textureCount is 5 and slots 2
    // to 4 take the atlas ids.
    for (int32_t s = 0; s < g.skeletonSpriteCount && g_TextureGroupHooks.AtlasPageCount; ++s) {
      const int32_t sprite = int32_t(Entry(g.skeletonSprites, s));
      const int32_t n = g_TextureGroupHooks.AtlasPageCount(sprite);
      for (int32_t page = 0; page < n && next < g.textureCount; ++page)
        g.textures[next++] = g_TextureGroupHooks.AtlasPageTexture
                                 ? g_TextureGroupHooks.AtlasPageTexture(sprite, page)
                                 : -1;
    }
  }
  g_Groups = groups;
  g_GroupCount = int32_t(count);
  return true;
}

// Only the first pageCount entries are page numbers; those after them already hold texture ids
// from the hook. Call it once per load: with textureIds {1, 0} page 0 becomes 1, and a second run
// would turn it back into 0.
void TextureGroups_RemapTextureIds(const int* textureIds, int count) {
  for (int32_t i = 0; i < g_GroupCount; ++i) {
    TextureGroup& g = g_Groups[i];
    for (int32_t p = 0; p < g.pageCount; ++p) {
      const int32_t page = g.textures[p];
      // A page number the texture chunk did not make stays as it is.
      if (page >= 0 && page < count) g.textures[p] = textureIds[page];
    }
  }
}

const TextureGroup* TextureGroup_FindByName(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < g_GroupCount; ++i)
    if (g_Groups[i].name && std::strcmp(g_Groups[i].name, name) == 0) return &g_Groups[i];
  return nullptr;
}

// A texture listed by several groups is answered with the first of them in file order.
const TextureGroup* TextureGroup_FindByTexture(int32_t texture) {
  for (int32_t i = 0; i < g_GroupCount; ++i)
    for (int32_t t = 0; t < g_Groups[i].textureCount; ++t)
      if (g_Groups[i].textures[t] == texture) return &g_Groups[i];
  return nullptr;
}

int32_t TextureGroup_Count() {
  return g_GroupCount;
}
const TextureGroup* TextureGroup_Get(int32_t index) {
  return index >= 0 && index < g_GroupCount ? &g_Groups[index] : nullptr;
}
