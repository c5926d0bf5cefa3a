// The font table: the game's fonts by index (slots may be empty; indices are never
// reused), their names, the FONT chunk reader, FreeType start-up, and fonts added at run
// time from TrueType files or from the frames of a sprite.
#pragma once
#include <cstdint>

class CFontKV;
struct GameImage;

CFontKV* Font_Data(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_GetCount();
// "<undefined>" for an index outside the table or an empty slot.
const char* Font_GetName(int32_t index);
// The first slot holding a font of exactly that name; -1.
int32_t Font_Find(const char* name);
int32_t Font_CountUsed();

// Starts FreeType (once), then deletes every font and name.
void Font_Init();
// The FONT chunk: a count, then that many element offsets (0 = empty slot). A damaged
// element is reported naming the font and fails the load.
bool Font_Load(uint8_t* data, uint32_t length, const GameImage& image);
void Font_FreeAll();

int32_t Font_Add(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional,
                          int32_t separation);
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional,
                        int32_t separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

// The chunk reader, table reset, built-in family, counts and shutdown step. Run once at
// start-up.
void FontTable_Register();
