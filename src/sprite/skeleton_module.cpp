// Fills the hooks through which the instance, box, copy, start-up and texture-group code
// reach skeletal sprites.
#include "assets/sprite_table.h"
#include "gfx/texture_groups.h"
#include "run/bbox.h"
#include "run/instance_record.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "vm/instance.h"


namespace {

// Null covers three cases here: no sprite under that index, a sprite of another kind, and a
// skeletal sprite that holds no skeleton. Callers need test only the one pointer.
CSkeletonSprite* SkeletonOf(int32_t sprite) {
  CSprite* s = Sprite_Data(sprite);
  return s && s->kind == kSpriteSkeleton ? s->skeleton : nullptr;
}

// A rig that failed to load stays attached to its sprite, so the pointer alone is not enough and
// IsValid is asked too. The caller owns the new state, and Destroy below is the matching release.
CSkeletonInstance* NewSkeleton(int32_t sprite) {
  CSkeletonSprite* s = SkeletonOf(sprite);
  return s && s->IsValid() ? new CSkeletonInstance(s) : nullptr;
}

// Counts on track 0, the same track that Frame and SetFrame use, and cuts the length to a whole
// number. An instance without skeleton state counts 0 frames.
int32_t FrameCount(CInstance* inst) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st ? int32_t(st->GetAnimationFrames(Sprite_Data(inst->sprite_index), 0)) : 0;
}

float Frame(CSkeletonInstance* st) { return st ? st->GetAnimationFrame(0) : 0.0f; }
void SetFrame(CSkeletonInstance* st, int32_t frame) {
  if (st) st->SetAnimationFrame(0, float(frame));
}

// The instance's pose arguments: image_index, position, scales and angle.
#define POSE(i) (i)->image_index, (i)->x, (i)->y, (i)->image_xscale, (i)->image_yscale, (i)->image_angle

// POSE expands to six arguments in the order the CSkeletonInstance calls take them. Without
// skeleton state the answer is false and box is left unwritten.
bool Box(CInstance* inst, int32_t box[4]) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->GetBoundingBox(box, POSE(inst));
}

bool Point(CInstance* inst, float px, float py) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionPoint(POSE(inst), px, py);
}

bool Rectangle(CInstance* inst, const int32_t r[4]) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionRectangle(POSE(inst), float(r[0]), float(r[1]), float(r[2]), float(r[3]));
}

bool Ellipse(CInstance* inst, const int32_t r[4]) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionEllipse(POSE(inst), r);
}

bool Line(CInstance* inst, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  return st && st->CollisionLine(POSE(inst), float(xa), float(ya), float(xb), float(yb));
}

// The other instance's box is taken from its bbox fields as they stand; nothing here brings them
// up to date. otherSprite is passed separately and is the sprite tested, whatever other's
// sprite_index says.
bool AgainstSprite(CInstance* inst, CInstance* other, int32_t otherSprite) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  CSprite* s = Sprite_Data(otherSprite);
  if (!st || !s || !other) return false;
  const int32_t box[4] = {other->bbox_left, other->bbox_top, other->bbox_right, other->bbox_bottom};
  return st->CollisionMask(POSE(inst), s, box, POSE(other));
}

// Both sides need skeleton state, and each is passed with its own instance's pose.
bool AgainstSkeleton(CInstance* inst, CInstance* other) {
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  CSkeletonInstance* os = SkeletonInstance_Of(other);
  return st && os && st->CollisionSkeleton(POSE(inst), os, POSE(other));
}

#undef POSE

void Destroy(CSkeletonInstance* st) { delete st; }
CSkeletonInstance* Copy(const CSkeletonInstance* st) { return st ? CSkeletonInstance::CopyOf(st) : nullptr; }

int32_t PageCount(int32_t sprite) {
  CSkeletonSprite* s = SkeletonOf(sprite);
  return s ? s->GetAtlasPageCount() : 0;
}

// The -1 means no texture. For a skeletal sprite an out-of-range page falls back to page 0, so
// callers should bound their loop by PageCount.
int32_t PageTexture(int32_t sprite, int32_t page) {
  CSkeletonSprite* s = SkeletonOf(sprite);
  return s ? s->GetAtlasPageTexture(page) : -1;
}

}  // namespace

// Must run before the hooks are used, since the other modules reach skeletal sprites only through
// these pointers.
void SkeletonSprite_RegisterModule() {
  skel::Skel_SetYDown(true);
  g_InstanceSpriteHooks.newSkeleton = NewSkeleton;
  g_InstanceSpriteHooks.skeletonFrameCount = FrameCount;
  g_InstanceSpriteHooks.skeletonFrame = Frame;
  g_InstanceSpriteHooks.setSkeletonFrame = SetFrame;
  g_BBoxHooks.skeletonBox = Box;
  g_BBoxHooks.skeletonPoint = Point;
  g_BBoxHooks.skeletonRectangle = Rectangle;
  g_BBoxHooks.skeletonEllipse = Ellipse;
  g_BBoxHooks.skeletonLine = Line;
  g_BBoxHooks.skeletonSprite = AgainstSprite;
  g_BBoxHooks.skeletonSkeleton = AgainstSkeleton;
  Instance_Hooks.destroySkeleton = Destroy;
  g_InstanceRecordHooks.copySkeleton = Copy;
  g_RunnerSlots.Spine_ErrorCount = SkeletonSprite_ErrorCount;
  g_RunnerSlots.Spine_LastError = SkeletonSprite_LastError;
  g_TextureGroupHooks.AtlasPageCount = PageCount;
  g_TextureGroupHooks.AtlasPageTexture = PageTexture;
  SkeletonBuiltins_Register();
}
