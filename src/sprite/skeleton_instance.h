// The per-instance state of a skeletal sprite: its own pose of the sprite's shared data,
// the animation tracks and mixes, the current skin, attachments made from sprites and the
// bounding polygons of the current pose. image_index drives the tracks: each pose turns
// the change of frame since the previous pose into a time step.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace skel {
class Atlas;
struct Attachment;
struct Animation;
class AnimationState;
class AnimationStateData;
class Skeleton;
class SkeletonBounds;
struct SkeletonData;
}  // namespace skel

class CDS_List;
class CDS_Map;
class CInstance;
class CSprite;
class CSkeletonSprite;

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  explicit CSkeletonInstance(skel::SkeletonData* data);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  // A new state that takes over the source's animations, skin, made attachments, mixes
  // and pose.
  static CSkeletonInstance* CopyOf(const CSkeletonInstance* source);
  void CopyFrom(const CSkeletonInstance* source);

  // ---- Posing and the frame clock ----
  void Update(float frame, float x, float y, float xscale, float yscale, float angle,
              CInstance* instance, CSprite* sprite);
  void UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle);
  float GetAnimationFrames(CSprite* sprite, int32_t track) const;
  void SetAnimationFrame(int32_t track, float frame);
  float GetAnimationFrame(int32_t track) const;

  // ---- Tracks and mixes ----
  bool SetAnimation(const char* name);
  bool SetAnimationExt(const char* name, int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  void ClearTrack(int32_t track);
  std::string GetAnimationName(int32_t track) const;
  float GetAnimationDuration(const char* name) const;
  int32_t GetNamedAnimationFrames(const char* name) const;
  // The frames of the animation's keys of that event; empty (with a warning) for none.
  std::vector<float> GetEventFrames(const char* animation, const char* event) const;

  // ---- Skins, attachments, bones, slots ----
  void SetSkin(const char* name);
  std::string GetSkinName() const;
  void SetAttachment(const char* slot, const char* name, bool madeOnly);
  // The name when the attachment exists for the slot (any skin or made), else null.
  const char* FindAttachment(const char* slot, const char* name) const;
  std::string GetAttachmentName(const char* slot) const;
  bool CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t subimg, float xOffset,
                                  float yOffset, float xscale, float yscale, float rotation,
                                  uint32_t colour, float alpha);
  bool GetBoneData(const char* bone, CDS_Map* map) const;
  bool GetBoneState(const char* bone, CDS_Map* map) const;
  bool SetBoneData(const char* bone, CDS_Map* map);
  bool SetBoneState(const char* bone, CDS_Map* map);
  int64_t GetSlotColour(const char* slot) const;
  float GetSlotAlpha(const char* slot) const;
  void SetSlotColour(const char* slot, uint32_t colour);
  void SetSlotAlpha(const char* slot, float alpha);
  void GetSlotData(CDS_List* list) const;

  // ---- Bounds and collision tests ----
  bool GetBoundingBox(int32_t box[4], float frame, float x, float y, float xscale, float yscale,
                      float angle);
  bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
  int32_t GetNumBounds();
  bool GetBounds(int32_t index, const char** name, int32_t* count, float* points);
  bool CollisionPoint(float frame, float x, float y, float xscale, float yscale, float angle,
                      float px, float py);
  bool CollisionLine(float frame, float x, float y, float xscale, float yscale, float angle,
                     float x1, float y1, float x2, float y2);
  bool CollisionRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                          float x1, float y1, float x2, float y2);
  bool CollisionEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                        const int32_t box[4]);
  bool CollisionSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, float oframe, float ox, float oy, float oxscale,
                         float oyscale, float oangle);
  bool CollisionMask(float frame, float x, float y, float xscale, float yscale, float angle,
                     CSprite* other, const int32_t obox[4], float oframe, float ox, float oy,
                     float oxscale, float oyscale, float oangle);

  skel::Skeleton* GetSkeleton() const { return skeleton_; }
  skel::SkeletonBounds* GetBoundsObject() const { return bounds_; }
  skel::AnimationState* GetState() const { return state_; }
  skel::SkeletonData* GetData() const { return data_; }
  const skel::Animation* CurrentAnimation() const { return current_; }
  int32_t CreatedCount() const { return int32_t(created_.size()); }

  float lastFrame = 0;
  int32_t lastDirection = 0;
  bool drawCollision = false;
  bool forcePose = false;

 private:
  void Init(skel::SkeletonData* data);
  // The ellipse and mask tests share the scan over the bounds' box.
  template <typename Keep>
  bool ScanBox(int32_t left, int32_t top, int32_t right, int32_t bottom, float x, float y,
               float xscale, float yscale, float angle, Keep keep);

  float baseXScale_ = 1, baseYScale_ = 1;
  std::vector<skel::Attachment*> created_;
  std::vector<skel::Atlas*> createdAtlases_;
  skel::Skeleton* skeleton_ = nullptr;
  skel::SkeletonBounds* bounds_ = nullptr;
  const skel::Animation* current_ = nullptr;
  skel::AnimationState* state_ = nullptr;
  skel::AnimationStateData* stateData_ = nullptr;
  skel::SkeletonData* data_ = nullptr;
};

// The three frame rates (older header: the room's speed, 30 without a room).
float SkeletonRate_TrackClock(CSprite* sprite);
float SkeletonRate_FrameGetSet();
float SkeletonRate_Events();

// The instance's skeleton state, made on first use when its sprite is a valid skeletal
// sprite; null otherwise.
CSkeletonInstance* SkeletonInstance_Of(CInstance* instance);
