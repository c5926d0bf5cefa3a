// The sprite table: every sprite of the game by index (slots may be empty; indices are
// never reused), its names and the name map, the SPRT chunk reader, and run-time
// creation, replacement, duplication, assignment and deletion.
#pragma once
#include <cstdint>

class CSprite;
class HTTP_REQ_CONTEXT;
struct GameImage;

CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_GetCount();
// "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
int32_t Sprite_CountUsed();

void Sprite_Init();
// The SPRT chunk: a count, then that many element offsets (0 = empty slot). A damaged
// element is reported naming the sprite and fails the load.
bool Sprite_Load(uint8_t* data, uint32_t length, const GameImage& image);
void Sprite_InitTextures();
void Sprite_FreeAll();

int32_t Sprite_New();
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground,
                   bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise,
                    bool removeBackground, bool smooth, bool preload, int32_t xOrigin,
                    int32_t yOrigin);
bool Sprite_Assign(int32_t destination, int32_t source);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Delete(int32_t index);

// A pending download: the sprite it fills and how.
struct SpriteDownload {
  int32_t sprite;
  int32_t frames;
  int32_t xOrigin, yOrigin;
  uint32_t flags;  // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};
// The completion of a download: the event map {"filename", "id", "http_status",
// "status"} and event 60; the data is decoded into the sprite on status 200.
int32_t Sprite_OnDownloaded(HTTP_REQ_CONTEXT* context, void* download, int32_t* mapIndex);

// Starts a download into the sprite (registered by the connectivity module; null: a
// URL fails as a missing file does).
struct SpriteTableHooks {
  bool (*StartDownload)(const char* url, SpriteDownload* download) = nullptr;
};
extern SpriteTableHooks g_SpriteTableHooks;

// The chunk reader, table reset, start-up and shutdown steps and the hooks other
// modules read. Run once at start-up.
void SpriteTable_Register();
