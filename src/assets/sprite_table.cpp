// The sprite table: sprites by index and name, added, replaced and freed.
#include "assets/sprite_table.h"

#include <strings.h>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "core/console.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "data/ds_map.h"
#include "data/save_area.h"
#include "run/async_events.h"
#include "sprite/sprite.h"

// Owns the game's sprites and their names, and finds them by index or through a name map. Sprites
// come from the game file, from files on disk, from downloads or as copies of other sprites;
// whatever the source, a finished one is entered in the map under its slot's name. Run-time
// additions take a new slot at the end and give it back if loading fails. Deleting empties a slot
// without moving the others, so an index stays valid for as long as its sprite exists.
SpriteTableHooks g_SpriteTableHooks;

namespace {

std::vector<CSprite*> g_sprites;
// Runs in parallel with g_sprites. The strings are owned here and freed with KV_FREE; a sprite's
// own name field merely points at them.
std::vector<char*> g_spriteNames;
CHashMap<const char*, int32_t>* g_nameMap = nullptr;

// Made on first insertion. Lookups test the pointer instead, so searching an empty table creates
// nothing.
CHashMap<const char*, int32_t>& NameMap() {
  if (!g_nameMap) g_nameMap = new CHashMap<const char*, int32_t>(64);
  return *g_nameMap;
}

void ResetNameMap() {
  delete g_nameMap;
  g_nameMap = nullptr;
}

// Must run while the name is still allocated, since the lookup reads the string.
void RemoveName(const char* name) {
  if (!name || !g_nameMap) return;
  g_nameMap->DeleteSlot(g_nameMap->FindSlot(name));
}

char* NewSpriteName(int32_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "__newsprite%d", index);
  return AssetName_Copy(text);
}

// Appends a slot with a run-time name and an empty sprite.
int32_t AppendSlot() {
  const int32_t index = int32_t(g_sprites.size());
  g_sprites.push_back(new CSprite);
  g_spriteNames.push_back(NewSpriteName(index));
  return index;
}

// Gives up the last slot (a failed addition).
void DropLastSlot() {
  delete g_sprites.back();
  g_sprites.pop_back();
  KV_FREE(g_spriteNames.back());
  g_spriteNames.pop_back();
}

// Ties sprite, slot and map together. It runs after a load or an Assign, so that the index and
// name are those of this slot whatever that step left in the sprite.
void Publish(int32_t index) {
  CSprite* s = g_sprites[size_t(index)];
  s->index = index;
  s->name = g_spriteNames[size_t(index)];
  NameMap().Insert(g_spriteNames[size_t(index)], index);
}

bool IsUrl(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

bool HasVectorExtension(const char* name) {
  const size_t n = std::strlen(name);
  // The length test comes first, because name + n - 4 would point before the start of a shorter
  // name.
  return n >= 4 && strcasecmp(name + n - 4, ".vxs") == 0;
}

// Vector files (".vxs") by their own loader, every other file as an image or skeleton.
bool LoadNamedFile(CSprite* s, const char* name, int32_t frames, bool precise,
                   bool removeBackground, bool smooth, bool preload, int32_t xo, int32_t yo) {
  if (HasVectorExtension(name)) return s->LoadVectorFromFile(name, xo, yo);
  return s->LoadFromFile(name, frames, precise, removeBackground, smooth, preload, xo, yo,
                         !removeBackground);
}

// Packs the options for the time until the data arrives: precise and smooth give 1 + 4 = 5, which
// Sprite_OnDownloaded takes apart with the same bits.
uint32_t DownloadFlags(bool precise, bool removeBackground, bool smooth, bool preload) {
  return (precise ? 1u : 0u) | (removeBackground ? 2u : 0u) | (smooth ? 4u : 0u) |
         (preload ? 8u : 0u);
}

bool StartDownload(const char* url, int32_t index, int32_t frames, bool precise, bool rb,
                   bool smooth, bool preload, int32_t xo, int32_t yo) {
  if (!g_SpriteTableHooks.StartDownload) return false;
  auto* d = new SpriteDownload{index, frames, xo, yo, DownloadFlags(precise, rb, smooth, preload)};
  if (g_SpriteTableHooks.StartDownload(url, d)) return true;
  // The request was not accepted, so the record is still owned here.
  delete d;
  return false;
}

}  // namespace

CSprite* Sprite_Data(int32_t index) {
  if (index < 0 || index >= int32_t(g_sprites.size())) return nullptr;
  return g_sprites[size_t(index)];
}

bool Sprite_Exists(int32_t index) {
  return Sprite_Data(index) != nullptr;
}

// Counts empty slots too, which makes it the bound for indexes; Sprite_CountUsed gives the number
// of sprites.
int32_t Sprite_GetCount() {
  return int32_t(g_sprites.size());
}

const char* Sprite_GetName(int32_t index) {
  if (!Sprite_Data(index) || !g_spriteNames[size_t(index)]) return "<undefined>";
  return g_spriteNames[size_t(index)];
}

int32_t Sprite_Find(const char* name) {
  if (!name || !g_nameMap) return -1;
  const int32_t* v = g_nameMap->Find(name);
  return v ? *v : -1;
}

int32_t Sprite_CountUsed() {
  int32_t n = 0;
  for (CSprite* s : g_sprites) n += s != nullptr;
  return n;
}

void Sprite_Init() {
  for (CSprite* s : g_sprites) delete s;
  for (char* n : g_spriteNames) KV_FREE(n);
  g_sprites.clear();
  g_spriteNames.clear();
  ResetNameMap();
}

bool Sprite_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> offsets;
  if (!AssetList_Read(ByteRange{data, length}, 0, &offsets)) return false;
  Sprite_Init();
  g_sprites.assign(offsets.size(), nullptr);
  g_spriteNames.assign(offsets.size(), nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == 0) continue;
    if (!AssetRecord_Check(image, offsets[i], 4, "sprite element")) return false;
    const char* name = AssetName_Read(image, image.U32(offsets[i]));
    auto* s = new CSprite;
    // Stored before loading, so a sprite whose chunk fails still belongs to the table and is
    // deleted with it.
    g_sprites[i] = s;
    g_spriteNames[i] = AssetName_Copy(name);
    if (!s->LoadFromChunk(image, offsets[i], name)) return false;
    if (g_spriteNames[i]) NameMap().Insert(g_spriteNames[i], int32_t(i));
    s->name = g_spriteNames[i];
    s->index = int32_t(i);
  }
  return true;
}

void Sprite_InitTextures() {
  for (CSprite* s : g_sprites) {
    if (!s) continue;
    s->CreateTexturePageEntries();
    s->InitTextures();
  }
}

void Sprite_FreeAll() {
  for (char* n : g_spriteNames) KV_FREE(n);
  g_spriteNames.clear();
  // Every sprite gives up its textures before the first one is deleted. Sprite_Init goes straight
  // to deletion.
  for (CSprite* s : g_sprites)
    if (s) s->FreeTextures();
  for (CSprite* s : g_sprites) delete s;
  g_sprites.clear();
  ResetNameMap();
}

int32_t Sprite_New() {
  const int32_t index = AppendSlot();
  Publish(index);
  return index;
}

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground,
                   bool smooth, bool preload, int32_t xo, int32_t yo) {
  if (!name) return -1;
  // The slot is taken before anything is loaded, because a download record has to carry the index
  // it will fill.
  const int32_t index = AppendSlot();
  CSprite* s = g_sprites[size_t(index)];
  if (IsUrl(name)) {
    // Without a request that can fetch it, a URL fails as a missing file does.
    if (!StartDownload(name, index, frames, precise, removeBackground, smooth, preload, xo, yo)) {
      DropLastSlot();
      return -1;
    }
    // The index is handed out while the sprite is still empty; Sprite_OnDownloaded fills it later.
    Publish(index);
    return index;
  }
  if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) {
    DropLastSlot();
    return -1;
  }
  const bool ok =
      LoadNamedFile(s, name, frames, precise, removeBackground, smooth, preload, xo, yo);
  if (!ok) {
    DropLastSlot();
    return -1;
  }
  Publish(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise,
                    bool removeBackground, bool smooth, bool preload, int32_t xo, int32_t yo) {
  CSprite* s = Sprite_Data(index);
  if (!s || !name) return false;
  if (IsUrl(name)) {
    StartDownload(name, index, frames, precise, removeBackground, smooth, preload, xo, yo);
    // False here does not mean that the request failed. The sprite keeps its present content until
    // the download arrives under the same index.
    return false;
  }
  if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) return false;
  const bool ok =
      LoadNamedFile(s, name, frames, precise, removeBackground, smooth, preload, xo, yo);
  // Done after a failed load as well; the loader's answer only decides the return value.
  Publish(index);
  Resource_MarkSpriteInstancesDirty(index);
  return ok;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  CSprite* src = Sprite_Data(source);
  if (!src || destination < 0 || destination >= int32_t(g_sprites.size())) return false;
  // An empty slot, such as one left by Sprite_Delete, can be filled again. Its name was freed, so
  // it gets a run-time one: slot 12 becomes "__newsprite12".
  if (!g_sprites[size_t(destination)]) {
    g_sprites[size_t(destination)] = new CSprite;
    if (!g_spriteNames[size_t(destination)])
      g_spriteNames[size_t(destination)] = NewSpriteName(destination);
  }
  CSprite* d = g_sprites[size_t(destination)];
  d->Assign(src);
  Publish(destination);
  Resource_MarkSpriteInstancesDirty(destination);
  return true;
}

int32_t Sprite_Duplicate(int32_t index) {
  CSprite* src = Sprite_Data(index);
  if (!src) return -1;
  // Appending may move the table's storage, but src points at the sprite itself and stays valid.
  const int32_t n = AppendSlot();
  CSprite* copy = g_sprites[size_t(n)];
  copy->Assign(src);
  if (!copy->bitmaps.empty()) {
    // Entries the copy does not own are only dropped from its list, not deleted, so the copy gets
    // new ones and the source keeps its own.
    if (!copy->entriesOwned) copy->entries.clear();
    copy->InitTextures();
    copy->CreateTexturePageEntries();
    // Keep the source's logical size when its page was stored scaled down.
    for (size_t k = 0; k < copy->entries.size() && k < src->entries.size(); ++k) {
      const TexturePageEntry* se = src->entries[k];
      TexturePageEntry* ne = copy->entries[k];
      if (!se || !ne || se->width <= 0) continue;
      // A source 256 wide stored at 64 gives 4, so a new entry of 64 becomes 256. Division rounds
      // down and the factor is at least 1, so nothing shrinks. The factor from the widths is used
      // for the heights too. The test above keeps a zero width out of the division.
      int32_t r = se->cropWidth / se->width;
      if (r < 1) r = 1;
      ne->cropWidth = ne->originalWidth = int16_t(ne->cropWidth * r);
      ne->cropHeight = ne->originalHeight = int16_t(ne->cropHeight * r);
    }
    copy->CreateMask();
  }
  Publish(n);
  return n;
}

bool Sprite_Delete(int32_t index) {
  CSprite* s = Sprite_Data(index);
  if (!s) return false;
  s->FreeTextures();
  delete s;
  // The name leaves the map before its string is freed. The slot then stays as a null entry, so
  // later sprites keep their indexes.
  RemoveName(g_spriteNames[size_t(index)]);
  KV_FREE(g_spriteNames[size_t(index)]);
  g_spriteNames[size_t(index)] = nullptr;
  g_sprites[size_t(index)] = nullptr;
  return true;
}

int32_t Sprite_OnDownloaded(HTTP_REQ_CONTEXT* context, void* user, int32_t* mapIndex) {
  auto* d = static_cast<SpriteDownload*>(user);
  const int32_t got = context->sizeDownloaded;
  // The result map is filled for failed requests too. "status" tells only whether bytes arrived: a
  // 404 with a body gives status 0 and http_status 404. Without a record the id is -1.
  const DsMapPair pairs[4] = {
      {"filename", 0, context->name ? context->name : ""},
      {"id", double(d ? d->sprite : -1), nullptr},
      {"http_status", double(context->httpStatus), nullptr},
      {"status", got > 0 ? 0.0 : -1.0, nullptr},
  };
  *mapIndex = DsMap_CreateFromPairs(4, pairs);
  // Looked up again by index, since the sprite may have been deleted while the request ran; the
  // data is then ignored. A null record also ends up as a null sprite, which protects the uses of
  // d below.
  CSprite* s = d ? Sprite_Data(d->sprite) : nullptr;
  if (context->httpStatus == 200 && got > 0 && s && context->buffer) {
    const uint8_t* b = context->buffer;
    const uint32_t n = uint32_t(got);
    const bool precise = d->flags & 1, rb = d->flags & 2, smooth = d->flags & 4;
    // The format is chosen by the leading bytes, not by the name or URL. Data matching none of the
    // three leaves ok false and is reported like a failed decode.
    bool ok = false;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
      ok = s->LoadFromJPEG(b, n, d->frames, precise, rb, smooth, d->xOrigin, d->yOrigin, !rb);
    else if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0)
      ok = s->LoadFromGIF(b, n, d->frames, precise, rb, smooth, d->xOrigin, d->yOrigin, !rb);
    else if (n >= 4 && b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0)
      ok = s->LoadFromPNG(b, n, d->frames, precise, rb, smooth, d->xOrigin, d->yOrigin, !rb);
    if (!ok)
      DebugConsole->Output("Failed to decode data in Sprite_Add %s\n",
                           context->name ? context->name : "");
    Publish(d->sprite);
    Resource_MarkSpriteInstancesDirty(d->sprite);
  }
  return 60;
}
