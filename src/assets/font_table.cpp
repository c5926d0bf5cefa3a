// The font table: fonts by index and by name, added, replaced and freed.
#include "assets/font_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "sprite/font.h"
#include "sprite/sprite.h"

namespace {

// Fonts live in two parallel arrays, one of owned CFontKV pointers and one of owned name copies,
// and a font's index is its position in both. Slots below count are in use or empty (null); those
// from count up to capacity are spare and null. A load sizes the table to the chunk's list, and
// run-time additions take a slot at the end, build the font and give the slot back if that fails.
// Deleting empties a slot without moving the others, so indices held by scripts keep their
// meaning.
struct FontTable {
  int32_t count = 0, capacity = 0;
  std::vector<CFontKV*> fonts;
  std::vector<char*> names;
};
FontTable g_table;

// Slot 12 becomes "__newfont12". The longest int32_t takes 11 characters, so with the prefix and
// the terminator the text needs at most 21 of the 32 bytes.
char* RuntimeName(int32_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "__newfont%d", index);
  return AssetName_Copy(text);
}

// Appends an empty slot; both arrays grow by five when full.
int32_t AppendSlot() {
  FontTable& t = g_table;
  if (t.count == t.capacity) {
    // After a load count equals capacity, so with 12 loaded fonts the first addition grows the
    // arrays to 17 and returns index 12.
    t.capacity = t.count + 5;
    t.fonts.resize(size_t(t.capacity), nullptr);
    t.names.resize(size_t(t.capacity), nullptr);
  }
  return t.count++;
}

// A sprite's characters: the code points first, first + 1, ..., one per frame.
std::string ConsecutiveCharacters(int32_t sprite, int32_t first) {
  const CSprite* s = Sprite_Data(sprite);
  std::string text;
  // Three frames with first = 48 give "012". A sprite without data gives an empty string.
  for (int32_t i = 0; s && i < s->frameCount; ++i) {
    char buffer[8];
    char* end = buffer;
    UTF8_Encode(&end, uint32_t(first + i));
    text.append(buffer, size_t(end - buffer));
  }
  return text;
}

}  // namespace

CFontKV* Font_Data(int32_t index) {
  if (index < 0 || index >= g_table.count) return nullptr;
  return g_table.fonts[size_t(index)];
}

bool Font_Exists(int32_t index) {
  return Font_Data(index) != nullptr;
}

int32_t Font_GetCount() {
  return g_table.count;
}

const char* Font_GetName(int32_t index) {
  if (!Font_Data(index) || !g_table.names[size_t(index)]) return "<undefined>";
  return g_table.names[size_t(index)];
}

// A linear search with an exact, case-sensitive comparison; empty slots are skipped, and of two
// fonts with the same name the lower index wins.
int32_t Font_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_table.count; ++i)
    if (g_table.fonts[size_t(i)] && g_table.names[size_t(i)] &&
        std::strcmp(g_table.names[size_t(i)], name) == 0)
      return i;
  return -1;
}

// Counts fonts, not slots: after a deletion this is lower than Font_GetCount.
int32_t Font_CountUsed() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_table.count; ++i) n += g_table.fonts[size_t(i)] != nullptr;
  return n;
}

void Font_Init() {
  const int error = FontRasteriser_Init();
  // A failed start is only reported; the table is still emptied below.
  if (error) DebugConsole->Output("Error while initialising FreeType %d\n", error);
  for (CFontKV* f : g_table.fonts) delete f;
  for (char* n : g_table.names) KV_FREE(n);
  // Drops the pointers just freed, so that a second call finds nothing to free again.
  g_table = FontTable{};
}

bool Font_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> offsets;
  // The list is read before the reset, so an unreadable one leaves the current fonts as they are.
  if (!AssetList_Read(ByteRange{data, length}, 0, &offsets)) return false;
  Font_Init();
  // All slots exist and are null before the first element is read, so a load that stops halfway
  // leaves a consistent table.
  g_table.count = g_table.capacity = int32_t(offsets.size());
  g_table.fonts.assign(offsets.size(), nullptr);
  g_table.names.assign(offsets.size(), nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == 0) continue;
    if (!AssetRecord_Check(image, offsets[i], 4, "font element")) return false;
    const char* name = AssetName_Read(image, image.U32(offsets[i]));
    auto* f = new CFontKV;
    // The table owns the font before it is parsed, so the next Font_Init frees it even when
    // LoadFromChunk fails.
    g_table.fonts[i] = f;
    g_table.names[i] = AssetName_Copy(name);
    if (!f->LoadFromChunk(image, offsets[i], name)) return false;
  }
  return true;
}

void Font_FreeAll() {
  // Textures are released while the font objects still exist; Font_Init then deletes them.
  for (CFontKV* f : g_table.fonts)
    if (f) f->FreeTexture();
  Font_Init();
}

int32_t Font_Add(const char* name, float size, bool bold, bool italic, int32_t first,
                 int32_t last) {
  const int32_t index = AppendSlot();
  auto* f = new CFontKV;
  f->ConstructFromFile(name, size, bold, italic, first, last);
  if (!f->loaded) {
    delete f;
    // Giving the slot back lets the next addition use the same index; nothing was stored in it, so
    // it is still null.
    --g_table.count;
    return -1;
  }
  g_table.fonts[size_t(index)] = f;
  g_table.names[size_t(index)] = RuntimeName(index);
  return index;
}

namespace {

CFontKV* SpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  auto* f = new CFontKV;
  f->ConstructFromSprite(sprite, characters, proportional, separation);
  if (f->loaded) return f;
  delete f;
  return nullptr;
}

}  // namespace

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // The temporary string lives until the end of the full expression, so its characters stay valid
  // for the whole call.
  return Font_AddSpriteExt(sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional,
                           separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional,
                          int32_t separation) {
  const int32_t index = AppendSlot();
  CFontKV* f = SpriteFont(sprite, characters, proportional, separation);
  if (!f) {
    --g_table.count;
    return -1;
  }
  g_table.fonts[size_t(index)] = f;
  g_table.names[size_t(index)] = RuntimeName(index);
  return index;
}

bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional,
                        int32_t separation) {
  return Font_ReplaceSpriteExt(font, sprite, ConsecutiveCharacters(sprite, first).c_str(),
                               proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  if (font < 0 || font >= g_table.count) return false;
  // The new font is built before the old one is deleted, so a failure leaves the old font usable.
  // The name is not touched.
  CFontKV* f = SpriteFont(sprite, characters, proportional, separation);
  if (!f) return false;
  delete g_table.fonts[size_t(font)];
  g_table.fonts[size_t(font)] = f;
  return true;
}

bool Font_Delete(int32_t index) {
  CFontKV* f = Font_Data(index);
  if (!f) return false;
  delete f;
  KV_FREE(g_table.names[size_t(index)]);
  // The count stays as it is: with slots 0 to 5, deleting 3 leaves 4 and 5 where they are, and the
  // next addition gets 6.
  g_table.fonts[size_t(index)] = nullptr;
  g_table.names[size_t(index)] = nullptr;
  return true;
}
