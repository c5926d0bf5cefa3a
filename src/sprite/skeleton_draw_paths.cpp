// The drawing paths that pose a skeleton (the instance's own state or a temporary one)
// before drawing it, and the slot hit test.
#include <cmath>
#include <memory>

#include "core/func_math.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "gfx/primitives.h"
#include "run/game_clock.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

using namespace skel;

namespace {

// The instance's state when it belongs to this sprite.
CSkeletonInstance* OwnState(CInstance* inst, const CSprite* sprite) {
  // Reads the pointer as it is and creates nothing, so an instance without a state gives null.
  if (!inst || !inst->skeleton) return nullptr;
  // A null sprite skips the match, which Draw uses because its instance argument was already
  // matched by the built-in.
  if (sprite && inst->sprite_index != sprite->index) return nullptr;
  return inst->skeleton;
}

// A named skin that is already set is left alone, while null is passed on at each call.
void SetSkinIfChanged(CSkeletonInstance* st, const char* skin) {
  if (skin) {
    if (st->GetSkinName() != skin) st->SetSkin(skin);
  } else {
    st->SetSkin(nullptr);
  }
}

// Strictly inside a convex polygon of n points (either winding).
bool InsideConvex(const float* p, size_t n, float x, float y) {
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // The cross product tells on which side of the edge the point lies. For the square 0,0 to
    // 10,10, the point 5,5 gives 50 on each edge, while 15,5 gives 50 on the top edge and -50 on
    // the right one and so fails.
    const float c =
        (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) - (p[2 * j + 1] - p[2 * i + 1]) * (x - p[2 * i]);
    // Zero means the point lies on the line through the edge, which does not count as inside.
    if (c == 0) return false;
    const int s = c > 0 ? 1 : -1;
    if (sign && s != sign) return false;
    sign = s;
  }
  // Fewer than three points enclose no area; this also covers an empty polygon, for which the loop
  // does not run.
  return n >= 3;
}

// Tests the slot's present attachment in world coordinates, so the skeleton must be posed first.
// Regions, bounding boxes and meshes can be hit; other types and empty slots answer false.
bool SlotUnderPoint(const Slot& slot, float px, float py) {
  const Attachment* a = slot.attachment;
  if (!a) return false;
  if (a->type == AttachmentType::Region) {
    float w[8];
    static_cast<const RegionAttachment*>(a)->ComputeWorldVertices(slot, w);
    return InsideConvex(w, 4, px, py);
  }
  if (a->type == AttachmentType::BoundingBox) {
    const auto* b = static_cast<const BoundingBoxAttachment*>(a);
    // The length counts floats and not points, which is why it is halved for the polygon test.
    std::vector<float> w(size_t(b->worldVerticesLength));
    ComputeWorldVertices(*b, slot, 0, b->worldVerticesLength, w.data(), 0, 2);
    return InsideConvex(w.data(), w.size() / 2, px, py);
  }
  if (a->type == AttachmentType::Mesh) {
    const auto* m = static_cast<const MeshAttachment*>(a);
    std::vector<float> w(size_t(m->worldVerticesLength));
    ComputeWorldVertices(*m, slot, 0, m->worldVerticesLength, w.data(), 0, 2);
    // A mesh outline need not be convex, so its triangles are tested one at a time. Writing the
    // bound as t + 2 < size skips an incomplete last triple and avoids an unsigned underflow when
    // there are no triangles.
    for (size_t t = 0; t + 2 < m->triangles.size(); t += 3) {
      const float tri[6] = {w[2 * m->triangles[t]],     w[2 * m->triangles[t] + 1],
                            w[2 * m->triangles[t + 1]], w[2 * m->triangles[t + 1] + 1],
                            w[2 * m->triangles[t + 2]], w[2 * m->triangles[t + 2] + 1]};
      if (InsideConvex(tri, 3, px, py)) return true;
    }
  }
  return false;
}

}  // namespace

void CSkeletonSprite::DrawForInstance(CSprite* sprite, float frame, float x, float y, float xs,
                                      float ys, float angle, uint32_t colour, float alpha) {
  if (!IsValid()) return;
  // Set before posing, so that the pose is built with y growing downward.
  Skel_SetYDown(true);
  CInstance* inst = g_InstanceBeingDrawn;
  // The instance being drawn supplies its live state only if it shows this sprite; otherwise the
  // call falls through to Draw, which makes a temporary state.
  if (CSkeletonInstance* st = OwnState(inst, sprite)) {
    st->Update(frame, x, y, xs, ys, angle, inst, nullptr);
    DrawSkeleton(st->GetSkeleton(), colour, alpha);
    // The outlines use the current drawing colour and not the colour passed in for the skeleton.
    if (st->drawCollision) DrawCollisionOutlines(*st->GetBoundsObject(), GR_Draw_GetColour());
    return;
  }
  Draw(sprite, nullptr, nullptr, frame, x, y, xs, ys, angle, colour, alpha, nullptr);
}

void CSkeletonSprite::Draw(CSprite* sprite, const char* animation, const char* skin, float frame,
                           float x, float y, float xs, float ys, float angle, uint32_t colour,
                           float alpha, CInstance* instance) {
  if (!IsValid()) return;
  Skel_SetYDown(true);
  CSkeletonInstance* st = OwnState(instance, nullptr);
  // Owns the temporary state until the function ends; st merely borrows it, so this must outlive
  // the drawing below.
  std::unique_ptr<CSkeletonInstance> temp;
  if (!st) {
    temp = std::make_unique<CSkeletonInstance>(this);
    st = temp.get();
  }
  if (animation) {
    // The animation is set only when its name differs, so drawing the same one again does not set
    // it anew. On an instance's own state the change stays after the call.
    if (st->GetAnimationName(0) != animation) st->SetAnimation(animation);
  } else if (!data_->animations.empty() && st->GetAnimationName(0) != data_->animations[0]->name) {
    st->SetAnimation(nullptr);
  }
  SetSkinIfChanged(st, skin);
  st->Update(frame, x, y, xs, ys, angle, nullptr, sprite);
  DrawSkeleton(st->GetSkeleton(), colour, alpha);
}

void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x,
                                 float y, float xs, float ys, float angle, uint32_t colour,
                                 float alpha) {
  if (!IsValid()) return;
  Skel_SetYDown(true);
  // A throwaway state, so no instance is affected. The time goes to UpdateAtTime as given and is
  // not treated as a frame number.
  CSkeletonInstance st(this);
  if (animation) st.SetAnimation(animation);
  st.SetSkin(skin);
  st.UpdateAtTime(time, x, y, xs, ys, angle);
  DrawSkeleton(st.GetSkeleton(), colour, alpha);
}

void CSkeletonSprite::DrawInstanceCopy(CSkeletonInstance* source, const char* animation,
                                       const char* skin, float frame, float x, float y, float xs,
                                       float ys, float angle, uint32_t colour, float alpha) {
  if (!IsValid() || !source || !source->GetSkeleton()) return;
  Skel_SetYDown(true);
  // The copy is owned here and freed on return; the source is only read.
  std::unique_ptr<CSkeletonInstance> st(CSkeletonInstance::CopyOf(source));
  if (animation) st->SetAnimation(animation);
  st->SetSkin(skin);
  st->Update(frame, x, y, xs, ys, angle, nullptr, nullptr);
  const Skeleton& from = *source->GetSkeleton();
  // Runs after Update, so that the source's attachments replace what the animation and skin put
  // into the slots. Slots empty in the source keep what the copy's pose gave them.
  for (const auto& slot : from.slots) {
    if (!slot->attachment) continue;
    const char* slotName = slot->data->name.c_str();
    // Only attachments the copy made from sprites; none of that name empties the slot.
    st->SetAttachment(slotName, nullptr, false);
    st->SetAttachment(slotName, slot->attachment->name.c_str(), true);
  }
  DrawSkeleton(st->GetSkeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xs,
                                    float ys, float angle, uint32_t colour, CSprite* sprite) {
  if (!IsValid()) return;
  Skel_SetYDown(true);
  // Posed on a temporary state without choosing a skin; only the bounding polygons are drawn, not
  // the skeleton.
  CSkeletonInstance st(this);
  if (animation) st.SetAnimation(animation);
  st.Update(frame, x, y, xs, ys, angle, nullptr, sprite);
  // The outlines take the colour asked for.
  DrawCollisionOutlines(*st.GetBoundsObject(), colour);
}

void CSkeletonSprite::FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin,
                                       float frame, float x, float y, float xs, float ys,
                                       float angle, float px, float py, CDS_List* list) {
  if (!list) return;
  {
    // The lock covers just the clearing and is released before the posing. Clearing ahead of the
    // validity test means that an invalid rig yields an empty list and not stale names.
    DsMutexHold hold;
    list->Clear();
  }
  if (!IsValid()) return;
  Skel_SetYDown(true);
  CSkeletonInstance* st = instance ? instance->skeleton : nullptr;
  std::unique_ptr<CSkeletonInstance> temp;
  if (st) {
    // On an instance's own state the animation goes to track 0 and stays set after the query; null
    // leaves the present one playing.
    if (animation) st->SetAnimationExt(animation, 0);
    if (skin) st->SetSkin(skin);
  } else {
    temp = std::make_unique<CSkeletonInstance>(this);
    st = temp.get();
    st->SetAnimation(animation);
    st->SetSkin(skin);
  }
  st->Update(frame, x, y, xs, ys, angle, instance, nullptr);
  const Skeleton& sk = *st->GetSkeleton();
  // Taken again for the whole loop, so the names go in as one block.
  DsMutexHold hold;
  // Walks the draw order backwards, so the topmost slot comes first in the list. The test
  // decrements after comparing: 3 slots visit 2, 1, 0, and an empty order visits none.
  for (size_t i = sk.drawOrder.size(); i-- > 0;) {
    const Slot& slot = *sk.drawOrder[i];
    if (!SlotUnderPoint(slot, px, py)) continue;
    const RValue name(slot.data->name.c_str());
    list->Add(&name);
  }
}

// ---- From the sprite's drawing cores ----------------------------------------------------

void SkeletonSprite_DrawFromSprite(CSprite* sprite, float subimg, float x, float y, float xs,
                                   float ys, float angle, uint32_t colour, float alpha) {
  CSkeletonSprite* s = sprite ? sprite->skeleton : nullptr;
  if (!s || !s->IsValid()) return;
  // Stays unwrapped when there is no own state and the rig has no animations.
  float position = subimg;
  if (CSkeletonInstance* st = OwnState(g_InstanceBeingDrawn, sprite)) {
    // Wrapped by the length of what the instance is playing, which may differ from the rig's first
    // animation used below.
    position = Math_FModPositive(subimg, st->GetAnimationFrames(sprite, 0));
  } else if (!s->Data()->animations.empty()) {
    const float rate =
        sprite->playbackSpeedType == 1 ? float(g_GameClock.GetFps()) : sprite->playbackSpeed;
    // Duration times rate gives the length in frames: 2 seconds at 30 is 60 frames, so subimage 65
    // is drawn as frame 5.
    position = Math_FModPositive(subimg, s->Data()->animations[0]->duration * rate);
  }
  s->DrawForInstance(sprite, position, x, y, xs, ys, angle, colour, alpha);
}

void SkeletonSprite_DrawInstance(CSprite* sprite, CInstance* inst, float x, float y, float xs,
                                 float ys, float angle, uint32_t colour, float alpha) {
  CSkeletonSprite* s = sprite ? sprite->skeleton : nullptr;
  if (!s || !s->IsValid() || !inst) return;
  CInstance* previous = g_InstanceBeingDrawn;
  // DrawForInstance finds the state through this global, so it must be set before the call. The
  // earlier value is kept and put back, so that a draw nested in another instance's drawing leaves
  // that one in place.
  g_InstanceBeingDrawn = inst;
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  const float frames = st ? st->GetAnimationFrames(sprite, 0) : 0.0f;
  s->DrawForInstance(sprite, Math_FModPositive(inst->image_index, frames), x, y, xs, ys, angle,
                     colour, alpha);
  // An early return added between the two assignments would have to restore this as well.
  g_InstanceBeingDrawn = previous;
}
