// Sprites: a named, indexed list of frames of one size with an origin, a bounding box,
// optional per-pixel collision masks, and the frames' pixels either on texture pages of
// the game file (entries not owned) or in bitmaps of their own with one texture each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/quad_drawing.h"

class CBitmap32;
class CInstance;
class IBitmapLoader;
class TBitmap;
struct GameImage;

enum SpriteKind : int32_t { kSpriteBitmap = 0, kSpriteVector = 1, kSpriteSkeleton = 2 };

class CNineSliceData;   // sprite/nineslice.h
class CSkeletonSprite;  // sprite/skeleton_sprite.h
class Sprite_GCProxy;   // sprite/nineslice.h
struct VectorData;      // sprite/vector_sprite.h
struct VectorItem;
struct VectorShape;
struct Matrix44;

struct SpriteMask {
  int32_t size = 0;
  uint8_t* data = nullptr;  // width x height bytes, 1 solid
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  void Assign(const CSprite* source);
  void Merge(CSprite* source);
  void AddFromSurface(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  void CreateFromSurface(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                         int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  void SetAlphaFromSprite(CSprite* source);
  void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetBoundingBoxMode(int32_t mode);
  void ComputeBoundingBox();
  void ComputeRadius();
  void CollisionMask(bool separateMasks, int32_t bboxMode, const int32_t rect[4], int32_t kind,
                     uint32_t tolerance);
  void CreateMask();
  void FreeMasks();
  // {left, top, right, bottom}; zero for a frame outside the sprite.
  void GetFrameBounds(int32_t frame, int32_t out[4]);
  // The entry of the wrapped frame, else its texture id (as a pointer-sized value); -1
  // for vector and skeletal sprites and sprites without frames.
  intptr_t GetFrameTexture(int32_t frame) const;
  void SetNineSlice(CNineSliceData* nineSlice);

  // ---- Loading ----
  // The element at `element` of the image; false (damage reported naming the sprite)
  // when a count, offset or mask runs outside the image.
  bool LoadFromChunk(const GameImage& image, uint32_t element, const char* name);
  void UnpackMasks(int32_t frame);
  void InitTextures();
  void CreateTexturePageEntries();
  void FreeTextures();
  bool CreateBitmapsFromTexturePages();
  bool LoadFromFile(const char* fileName, int32_t frames, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // Decodes JPEG, GIF or PNG data by its first bytes.
  bool LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool precise,
                    bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                    bool keepAlpha);
  bool LoadFromGIF(const uint8_t* data, uint32_t size, int32_t frames, bool precise,
                   bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                   bool keepAlpha);
  bool LoadFromJPEG(const uint8_t* data, uint32_t size, int32_t frames, bool precise,
                    bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                    bool keepAlpha);
  bool LoadFromPNG(const uint8_t* data, uint32_t size, int32_t frames, bool precise,
                   bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                   bool keepAlpha);
  bool LoadFromPixels(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames,
                      bool precise, bool removeBackground, bool smooth, int32_t xOrigin,
                      int32_t yOrigin, bool keepAlpha);
  void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames,
                 bool keepAlpha);
  // A new 32-bit bitmap of the frame, or null.
  TBitmap* GetFrameBitmap(int32_t frame);

  // ---- Vector sprites ----
  // Reads a vector record of `size` bytes; false (the reason in *why) when any count,
  // length, index or padding runs outside the record or its arrays, the sprite then
  // holding no vector data.
  bool LoadVector(const uint8_t* data, uint32_t size, int32_t xOrigin, int32_t yOrigin,
                  const char** why = nullptr);
  bool LoadVectorFromFile(const char* fileName, int32_t xOrigin, int32_t yOrigin);
  void FreeVectorData();
  void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha);
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX,
                       bool tileY, float regionLeft, float regionTop, float regionWidth,
                       float regionHeight, uint32_t colour, float alpha);

  // ---- Drawing ----
  void Draw(float subimg, float x, float y, float xscale, float yscale, float angle,
            uint32_t colour, float alpha);
  void DrawInstance(CInstance* instance);
  void DrawSimple(int32_t frame, float x, float y);
  void DrawInstanceSimple(CInstance* instance);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x,
                   float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                   uint32_t c3, uint32_t c4, float alpha);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                float xscale, float yscale, uint32_t colour, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
               float y4, uint32_t colour, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                     float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX,
                 bool tileY, float regionLeft, float regionTop, float regionWidth,
                 float regionHeight, uint32_t colour, float alpha);

  // ---- Precise collisions ----
  bool PreciseCollisionPoint(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                             float xscale, float yscale, float angle, int32_t px, int32_t py);
  bool PreciseCollisionRectangle(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                                 float xscale, float yscale, float angle, const int32_t rect[4]);
  bool PreciseCollisionEllipse(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                               float xscale, float yscale, float angle, const int32_t rect[4]);
  bool PreciseCollisionLine(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                            float xscale, float yscale, float angle, int32_t x1, int32_t y1,
                            int32_t x2, int32_t y2);
  bool PreciseCollisionSprite(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                              float xscale, float yscale, float angle, CSprite* other,
                              int32_t otherFrame, const int32_t otherBBox[4], int32_t otherX,
                              int32_t otherY, float otherXScale, float otherYScale,
                              float otherAngle);

  int32_t WrapFrame(int32_t frame) const {
    if (frameCount <= 0) return 0;
    int32_t f = frame % frameCount;
    return f < 0 ? f + frameCount : f;
  }
  bool HasEntries() const { return !entries.empty(); }
  // The frame's entry; null past the end of the list.
  TexturePageEntry* EntryAt(int32_t frame) const {
    return frame >= 0 && frame < int32_t(entries.size()) ? entries[size_t(frame)] : nullptr;
  }
  bool NineSliceOn() const;

  // Fields.
  std::vector<SpriteMask> masks;
  std::vector<CBitmap32*> bitmaps;
  std::vector<int32_t> textures;
  std::vector<TexturePageEntry*> entries;
  const uint8_t* packedMasks = nullptr;
  const char* name = nullptr;
  void* sequence = nullptr;  // the sprite's own sequence, read by the sequence module
  CNineSliceData* nineSlice = nullptr;
  Sprite_GCProxy* gcProxy = nullptr;
  VectorData* vectorData = nullptr;     // kind 1: shapes, header and frames
  CSkeletonSprite* skeleton = nullptr;  // kind 2: the rig, owned
  int32_t bboxMode = 0;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t radius = 0;
  int32_t ownEntryCount = 0;
  int32_t index = 0;
  int32_t packedMaskCount = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  int32_t kind = kSpriteBitmap;
  bool vectorFromGameFile = false;
  bool precise = true;
  bool rotatedRectangle = false;
  bool masksBuilt = false;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  bool separateMasks = true;
  bool entriesOwned = false;

 private:
  void FreeOwnEntries();
  void ReleaseGCProxy();
  void LoadVectorMasks(const uint8_t* const* runs, const uint32_t* lengths, int32_t count);
  void DrawVectorItem(const VectorItem& item, const Matrix44& chain, const uint8_t draw[4],
                      const uint8_t drawNoAlpha[4], bool antiAlias);
  void DestroyBitmaps();
  void RebuildAfterFrameChange();
  const SpriteMask* MaskFor(int32_t frame) const;
};

// The whole of a file from the save area, else from the game's bundle; null when it is in
// neither. The caller frees it with KV_FREE.
uint8_t* Sprite_ReadFile(const char* fileName, int32_t* size);

// The debug-console line of a frame that could not be drawn.
void Sprite_ReportDrawError(const CSprite* sprite);
// A sprite record's own sequence, read and released by the sequence module (which fills
// these): Read answers the sequence and its origin, or null with what was wrong.
struct SpriteSequenceHooks {
  void* (*Read)(uint32_t offset, const GameImage& image, const char** fault, int32_t* x,
                int32_t* y) = nullptr;
  void (*Release)(void* sequence) = nullptr;
  // The sequence's playback speed and speed type (0 frames per second, 1 frames per game
  // frame), read and set for the sprite speed built-ins; a sprite with a sequence plays at
  // its sequence's speed.
  void (*GetSpeed)(const void* sequence, float* speed, int32_t* type) = nullptr;
  void (*SetSpeed)(void* sequence, float speed, int32_t type) = nullptr;
};
extern SpriteSequenceHooks g_SpriteSequenceHooks;

// The profiler's sections around drawing and collision tests; null: none.
struct SpriteDrawHooks {
  void (*ProfilerBegin)(int kind, int index) = nullptr;
  void (*ProfilerEnd)() = nullptr;
};
extern SpriteDrawHooks g_SpriteDrawHooks;
