// Skeletal sprites (sprite kind 2): the rig parsed from a skeleton record of the game
// file or from a JSON and atlas file pair, its atlas page textures, the queries that need
// no instance, drawing a posed skeleton into the vertex batch, and the drawing paths and
// slot hit test that pose a skeleton first.
#pragma once
#include <cstdint>
#include <string>

namespace skel {
class Atlas;
class SkeletonJson;
struct SkeletonData;
class Skeleton;
class SkeletonBounds;
class SkeletonClipping;
}  // namespace skel

class CDS_List;
class CInstance;
class CSprite;
class CSkeletonInstance;
struct GameImage;

class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  // The file loader of sprite_add for "name.json": reads "name.atlas" and "name.json"
  // beside it; the object is made whatever the outcome (IsValid tells).
  explicit CSkeletonSprite(const char* fileName);
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // A skeleton record of `available` bytes (versions 0 to 2). Answers the object (valid
  // or not, the reason in *why) or null when the record runs outside its bounds.
  static CSkeletonSprite* FromRecord(const uint8_t* record, uint32_t available, std::string* why);
  // The version 2 loader: page records follow the two texts.
  void LoadFromMemory(const uint8_t* record, uint32_t jsonLength, uint32_t atlasLength,
                      uint32_t pageCount);

  bool IsValid() const { return json_ && data_ && atlas_; }
  const std::string& LastError() const { return error_; }

  int32_t GetAtlasPageCount() const;
  int32_t GetAtlasPageTexture(int32_t page) const;

  void GetAnimationNames(CDS_List* list) const;
  void GetSkinNames(CDS_List* list) const;
  void GetBoneNames(CDS_List* list) const;
  void GetSlotNames(CDS_List* list) const;
  void GetSlotData(CDS_List* list) const;

  void DrawSkeleton(skel::Skeleton* skeleton, uint32_t colour, float alpha);
  // The bounds' box, then every polygon, as lines of `colour` at the current depth.
  static void DrawCollisionOutlines(const skel::SkeletonBounds& bounds, uint32_t colour);

  // ---- Drawing paths (each poses a skeleton first) ----
  void DrawForInstance(CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha);
  void Draw(CSprite* sprite, const char* animation, const char* skin, float frame, float x, float y,
            float xscale, float yscale, float angle, uint32_t colour, float alpha,
            CInstance* instance);
  void DrawAtTime(const char* animation, const char* skin, float time, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawInstanceCopy(CSkeletonInstance* source, const char* animation, const char* skin,
                        float frame, float x, float y, float xscale, float yscale, float angle,
                        uint32_t colour, float alpha);
  void DrawCollision(const char* animation, float frame, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, CSprite* sprite);
  // The slots whose attachment lies under the point, topmost first, as strings.
  void FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame,
                        float x, float y, float xscale, float yscale, float angle, float px,
                        float py, CDS_List* list);

  skel::SkeletonData* Data() const { return data_; }
  skel::Atlas* GetAtlas() const { return atlas_; }

 private:
  void LoadTexts(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas,
                 uint32_t atlasLength);

  skel::SkeletonJson* json_ = nullptr;
  skel::SkeletonData* data_ = nullptr;
  skel::Atlas* atlas_ = nullptr;
  skel::SkeletonClipping* clipper_ = nullptr;
  std::string error_;
};

// ---- Glue for the sprite record (sprite.cpp, sprite_draw.cpp) -------------------------

// Reads the kind 2 data of the sprite element `name` at `at`; reports an invalid skeleton on the
// output console and in the start-up error count. False when the record runs outside the
// image (the reason in *why).
bool SkeletonSprite_LoadForSprite(CSprite* sprite, const GameImage& image, uint32_t at,
                                  const char* name, const char** why);
// sprite_add of a ".json" name: true when a valid skeleton was loaded into the sprite.
bool SkeletonSprite_LoadFileForSprite(CSprite* sprite, const char* fileName);
void SkeletonSprite_Free(CSkeletonSprite* skeleton);
// Skeletal drawing of CSprite::Draw / DrawSimple (no instance) and of the instance forms.
void SkeletonSprite_DrawFromSprite(CSprite* sprite, float subimg, float x, float y, float xscale,
                                   float yscale, float angle, uint32_t colour, float alpha);
void SkeletonSprite_DrawInstance(CSprite* sprite, CInstance* instance, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour,
                                 float alpha);

// The loader's error count and last error text (start-up reports them).
// The frames an animating layer element wraps at: 0 for no sprite; for a skeletal sprite 1
// without skeleton data, else the frames of its first animation (a temporary skeleton
// instance's track 0); for any other sprite its frame count.
int32_t Sprite_GetAnimationFrameCount(int32_t sprite);

int SkeletonSprite_ErrorCount();
const char* SkeletonSprite_LastError();
void SkeletonSprite_ResetErrors();

// The page stash while a record is loaded (tests read it back).
int32_t SkeletonSprite_StashCapacity();

// Puts the skeletal-animation built-ins into the graphics registrar's list.
void SkeletonBuiltins_Register();
