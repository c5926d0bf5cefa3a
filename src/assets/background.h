// Backgrounds and tile sets (BGND): an image with its texture-page entry, and in data
// of the newer runtime how it is cut into tiles and how the tiles animate.
#pragma once
#include <cstdint>

struct GameImage;

class CBackground {
 public:
  CBackground() = default;
  virtual ~CBackground();

  bool LoadFromChunk(const GameImage& image, uint32_t record);
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  // The texture-page entry when there is one, else the texture id.
  const void* GetTexture() const;
  void FreeTexture();

  // Drawing through the renderer: the texture-page form when the background has an
  // entry, the plain-texture form otherwise. False when nothing could be drawn.
  bool DrawTile(float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, float degrees, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                float alpha);
  bool DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  bool DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                 float regionLeft, float regionTop, float regionWidth, float regionHeight,
                 uint32_t colour, float alpha);

  int32_t width = 0, height = 0;
  uint8_t transparent = 0, smooth = 0, preload = 0;
  int32_t textureId = -1;
  void* bitmap = nullptr;  // not loaded from game data
  uint8_t* texturePage = nullptr;
  uint8_t pageOwned = 0;
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0,
          tileCount = 0;
  uint32_t frameTime[2] = {0, 0};  // microseconds, 64-bit in two words
  const uint8_t* frames = nullptr;

  uint64_t FrameTime() const { return uint64_t(frameTime[1]) << 32 | frameTime[0]; }
  // The image tile shown for tile index `tile` at animation frame `frame` (wrapped into
  // the frames per tile, negative frames counting back from the last); 0, which shows
  // nothing, for an index outside the tile set or a tile set without a frame table.
  uint32_t FrameEntry(uint32_t tile, int32_t frame) const;
};

// The renderer's texture services (registered by the renderer at start-up).
struct BackgroundHooks {
  int32_t (*CreateTextureFromBitmap)(void* bitmap);
  void (*FreeTexture)(int32_t texture);
  void (*PrefetchTexture)(int32_t texture);
  // The renderer's general, part and tiled quads; `entry` is the texture-page entry or
  // null, when `texture` is used. Angles in radians.
  bool (*DrawGeneral)(uint8_t* entry, int32_t texture, float left, float top, float width,
                      float height, float x, float y, float xscale, float yscale, float angle,
                      uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  bool (*DrawPart)(uint8_t* entry, int32_t texture, float left, float top, float width,
                   float height, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha);
  bool (*DrawTiled)(uint8_t* entry, int32_t texture, float x, float y, float xscale, float yscale,
                    bool tileX, bool tileY, float regionLeft, float regionTop, float regionWidth,
                    float regionHeight, uint32_t colour, float alpha);
};
extern BackgroundHooks g_BackgroundHooks;

void Background_Init();
bool Background_Load(uint8_t* data, uint32_t length, const GameImage& image);
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_GetCount();
int32_t Background_Find(const char* name);
void Background_InitTextures();
void Background_Free();

// The tile-map animation of the per-frame layer step: the frame advanced by one game
// frame at `fps` and wrapped into the tile set's frame count. A tile set without a
// frame time, frames or a known speed does not animate.
float TileSet_AdvanceFrame(const CBackground* tileSet, float frame, double fps);
