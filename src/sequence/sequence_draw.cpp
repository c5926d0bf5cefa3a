// Sequence elements drawn on their layers: the element's and the sequence's placement, the
// track walk in step with the evaluation nodes, graphic tracks with their frame choice and
// nine-slice scaling, nested sequences, the instances a sequence drives, and clip masks
// drawn through the stencil buffer.
#include "sequence/sequence_draw.h"

#include <cmath>
#include <cstdint>

#include "assets/sprite_table.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "room/layer_draw.h"
#include "room/layers.h"
#include "run/game_clock.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_sprites.h"
#include "sequence/sequence_states.h"
#include "sequence/sequence_track.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

// The render states a clip mask changes, each either a value or unset. Applying one sets
// the values that are set; capturing one reads all of them.
struct RenderStateOverride {
  // Marks a slot that Apply must leave alone. Zero could not serve, because 0 is a real value for
  // several of these states, such as colour writing turned off.
  static constexpr uint32_t kUnset = 0xCAFEBABE;
  enum Slot {
    kStencilRef,
    kStencilEnable,
    kStencilFunc,
    kStencilPass,
    kColourWrite,
    kZWrite,
    kAlphaTest,
    kAlphaRef,
    kAlphaFunc,
    kCount
  };
  // Indexed by Slot, so the two lists must keep the same order; a state added to one needs its
  // place in the other and in the initializer of values.
  static constexpr int kStates[kCount] = {
      kRS_StencilRef,      kRS_StencilEnable,     kRS_StencilFunc,
      kRS_StencilPass,     kRS_ColourWriteEnable, kRS_ZWriteEnable,
      kRS_AlphaTestEnable, kRS_AlphaRef,          kRS_AlphaFunc};

  // All nine entries are spelled out because a shorter initializer would fill the rest with 0,
  // which Apply would then write to the device.
  uint32_t values[kCount] = {kUnset, kUnset, kUnset, kUnset, kUnset,
                             kUnset, kUnset, kUnset, kUnset};
  RenderStateOverride* next = nullptr;

  void Apply() const {
    for (int i = 0; i < kCount; ++i)
      if (values[i] != kUnset) g_States.SetRenderState(kStates[i], values[i]);
  }
  void Capture() {
    for (int i = 0; i < kCount; ++i) values[i] = g_States.GetRenderState(kStates[i]);
  }
};

namespace {

// The states as they were before the outermost open mask (made once, reused).
RenderStateOverride* g_SeqDrawSavedStates = nullptr;

// The open masks, outermost first.
struct SeqDrawMaskList {
  RenderStateOverride* first = nullptr;
  RenderStateOverride* last = nullptr;
  // The nesting depth, from which the stencil level of the next mask is derived. When it is 0,
  // first and last are both null.
  int32_t count = 0;
};
SeqDrawMaskList g_SeqDrawOpenMasks;

// The stencil comparisons and operations of the device's state values.
constexpr uint32_t kSeqCompareEqual = 3, kSeqCompareLessEqual = 4, kSeqCompareGreater = 5;
constexpr uint32_t kSeqStencilZero = 2, kSeqStencilReplace = 3, kSeqStencilIncrement = 7;

// A range test, which relies on the parameter types having consecutive values. Both track walks
// use it to decide which tracks own no node, so a change here shifts the pairing of tracks and
// nodes.
bool SeqDraw_IsParameterTrack(int32_t type) {
  return type >= kTrackTypeReal && type <= kTrackTypeString;
}

// An integer part that stays defined for any float: not-a-number gives 0, and values past
// the 32-bit range stop at its ends.
int32_t SeqDraw_Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  if (v <= -2147483648.0) return -2147483647 - 1;
  // The cast drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
  return int32_t(v);
}

template <typename T>
T SeqDraw_Clamp(T v, T lo, T hi) {
  // A not-a-number fails both comparisons and comes back unchanged; in the colour code
  // SeqDraw_Trunc then turns it into 0.
  return v < lo ? lo : v > hi ? hi : v;
}

// The world matrix times a local one on the left, saved and put back by the scope.
class SeqDrawWorldScope {
 public:
  SeqDrawWorldScope() = default;
  // A copy would put the saved matrix back a second time, at the end of its own life.
  SeqDrawWorldScope(const SeqDrawWorldScope&) = delete;
  SeqDrawWorldScope& operator=(const SeqDrawWorldScope&) = delete;
  ~SeqDrawWorldScope() {
    if (!changed_) return;
    GR_D3D_SetMatrix(kMatrixWorld, saved_);
    GR_MarkViewBoundsDirty();
  }
  // The product is built from the saved matrix, not the current one, so a second call on the same
  // scope replaces the first instead of adding to it. Nested scopes are what make transforms add
  // up.
  void PreMultiply(const Matrix44& local) {
    Save();
    Matrix44 world;
    Matrix_Multiply(world, local, saved_);
    GR_D3D_SetMatrix(kMatrixWorld, world);
    GR_MarkViewBoundsDirty();
  }
  void Set(const Matrix44& world) {
    Save();
    GR_D3D_SetMatrix(kMatrixWorld, world);
    GR_MarkViewBoundsDirty();
  }
  const Matrix44& Saved() {
    Save();
    return saved_;
  }

 private:
  // Only the first call reads the matrix. A later read would catch the scope's own change, and the
  // destructor would then leave that change in force.
  void Save() {
    if (changed_) return;
    GR_D3D_GetMatrix(kMatrixWorld, saved_);
    changed_ = true;
  }
  Matrix44 saved_;
  bool changed_ = false;
};

Matrix44 SeqDraw_NodeMatrix(const TrackEvalNode* node) {
  Matrix44 m;
  for (int i = 0; i < 16; ++i) m.m[i] = node->matrix[i];
  return m;
}

// ---- Graphic tracks ----

// The frame of the sprite a graphic keyframe shows at the head.
int32_t SeqDraw_GraphicFrame(CSprite* sprite, const TrackEvalNode* node, IKeyframeStore* store,
                             int32_t index, float head, float previousHead,
                             const CSequence* sequence) {
  const int32_t count = sprite->frameCount;
  // Also keeps a sprite without frames away from the remainders by count further down.
  if (count <= 1) return 0;
  const float ks = store->keyframes[index]->frame;
  const float kl = float(store->GetKeyframeLength(index, sequence->length));
  // The head is held within the keyframe: with start 10 and length 20, a head of 35 counts as 30.
  const float h = std::fmin(std::fmax(head, ks), ks + kl);
  auto* frames = static_cast<CSequence*>(sprite->sequence);
  float rate;
  if (!frames) {
    // The rate is in sprite frames per sequence frame, and a speed of 0 counts as 1. With type 0,
    // a sprite speed of 15 in a sequence running at 60 gives 0.25, so 16 frames after the
    // keyframe's start elapsed is 4.
    rate = sprite->playbackSpeed == 0.0f ? 1.0f : sprite->playbackSpeed;
    if (sprite->playbackSpeedType == 0) rate /= sequence->playbackSpeed;
  } else if (frames->playbackSpeedType == 0) {
    rate = frames->playbackSpeed / sequence->playbackSpeed;
  } else {
    // For the other speed type the rate follows the game's own speed: 0.5 at 60 fps in a sequence
    // running at 30 gives 0.5 * 2 = 1.
    rate = float(double(frames->playbackSpeed) * (g_GameClock.GetFps() / sequence->playbackSpeed));
  }
  if (node && (node->explicitValues & kEvalExplicitImageSpeed)) rate *= node->imagespeed;
  float elapsed = rate * (h - ks);

  // An explicit image index overrides the elapsed time and is clamped rather than wrapped: with 4
  // frames, index 5 shows frame 3, while an elapsed 5 would wrap to frame 1.
  if (node && (node->explicitValues & kEvalExplicitImageIndex))
    return SeqDraw_Clamp(SeqDraw_Trunc(node->imageindex), 0, count - 1);
  if (!frames) {
    int32_t f = SeqDraw_Trunc(elapsed);
    if (f < 0) {
      // Wraps backwards: with 3 frames, -1 gives rest 1 and frame 2, and -3 gives rest 0 and frame
      // 0. The negation is done in 64 bits because SeqDraw_Trunc can return the lowest 32-bit
      // value, which has no positive counterpart.
      const int32_t rest = int32_t((-int64_t(f)) % count);
      f = rest == 0 ? 0 : count - rest;
    } else if (f >= count) {
      f %= count;
    }
    return f;
  }
  float direction = head < previousHead ? -1.0f : 1.0f;
  bool finished = false, wrapped = false;
  // The sprite's own sequence decides how time past its ends is treated. Loop mode adjusts elapsed
  // in place; the finished and wrapped results are not used here.
  Sequence_ApplyLoopMode(frames, &elapsed, &direction, &finished, &wrapped);
  CSequenceSpriteFramesTrack* track = Sequence_SpriteFramesTrack(frames);
  return track ? Sequence_SpriteFrameNamed(track, elapsed, frames->length) : 0;
}

void Sequence_DrawGraphicTrack(CLayer* layer, CLayerElementBase* element, TrackEvalNode* node,
                               CSequenceBaseTrack* track, float head, float previousHead,
                               CSequence* sequence) {
  auto* store =
      static_cast<CKeyFrameStore<CGraphicTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const int32_t index = store->FindKeyframeIndex(head, sequence->length);
  // With no keyframe under the head the track shows nothing.
  if (index < 0) return;
  auto* entry = Keyframe_GetFirstChannelKey(store->KeyframeAt(index));
  if (!entry || !entry->value || !Sprite_Exists(entry->value->spriteIndex)) return;
  CSprite* sprite = Sprite_Data(entry->value->spriteIndex);
  const int32_t frame =
      SeqDraw_GraphicFrame(sprite, node, store, index, head, previousHead, sequence);

  // The node's colour times the element's, each channel saturating.
  const auto* e = static_cast<CLayerSequenceElement*>(element);
  const float* a = node ? node->colormultiply : nullptr;
  const float* b = node ? node->coloradd : nullptr;
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    // The node's multiply and add parts are summed into one factor, 1 without a node. With 0.5 and
    // 0.25, an element channel of 200 becomes 150.
    const float sum = a ? a[c] + b[c] : 1.0f;
    const float v = SeqDraw_Clamp(sum * float((e->blend >> (8 * c)) & 0xFF), 0.0f, 255.0f);
    colour |= uint32_t(SeqDraw_Trunc(v)) << (8 * c);
  }
  const float alpha = SeqDraw_Clamp((a ? a[3] + b[3] : 1.0f) * e->alpha, 0.0f, 1.0f);

  float ox = float(sprite->xOrigin), oy = float(sprite->yOrigin);
  float sx = 1.0f, sy = 1.0f;
  SeqDrawWorldScope world;
  if (node && sprite->NineSliceOn()) {
    // A nine-slice sprite is stretched by its slicing, not by the matrix: the node's
    // scale moves out of the world matrix into the drawing scale.
    const float* m = node->matrix;
    // The lengths of the first two matrix rows give the scale even when the node is turned. A
    // length has no sign, so a mirrored node keeps its mirroring in the matrix after the division
    // below.
    const float nx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    const float ny = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // A scale within a thousandth of 1 is taken as rounding noise, and the matrix stays as it is.
    const auto outside = [](float s) { return s < 0.999f || s > 1.001f; };
    if (outside(nx) || outside(ny)) {
      sx = nx;
      sy = ny;
      ox = float(sprite->xOrigin) * sx;
      oy = float(sprite->yOrigin) * sy;
      Matrix44 unscaled = world.Saved();
      unscaled.m[0] /= sx;
      unscaled.m[1] /= sx;
      unscaled.m[4] /= sy;
      unscaled.m[5] /= sy;
      world.Set(unscaled);
    }
  }
  if (node && (node->explicitValues & kEvalExplicitWidth)) {
    // An explicit width replaces the horizontal scale found so far and does not multiply it. Width
    // 96 on a sprite 32 wide gives 3, and an x origin of 16 moves to 48. A sprite width below 1
    // counts as 1, to avoid dividing by zero.
    sx = node->width / float(sprite->width < 1 ? 1 : sprite->width);
    ox = float(sprite->xOrigin) * sx;
  }
  if (node && (node->explicitValues & kEvalExplicitHeight)) {
    sy = node->height / float(sprite->height < 1 ? 1 : sprite->height);
    oy = float(sprite->yOrigin) * sy;
  }
  const float lx = layer ? layer->xoffset : 0.0f, ly = layer ? layer->yoffset : 0.0f;
  sprite->Draw(float(frame), lx + ox, ly + oy, sx, sy, 0.0f, colour, alpha);
}

// ---- Nested sequences ----

bool SeqDraw_OnStack(const VXObjectBase* object) {
  // Compares addresses, so this finds a sequence at whatever depth it was entered, not just the
  // innermost one.
  for (int32_t i = 0; i < SequenceEvalStack.count; ++i)
    if (SequenceEvalStack.items[i] == object) return true;
  return false;
}

void Sequence_DrawSequenceTrack(const int32_t area[4], CLayer* layer, CLayerElementBase* element,
                                TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                                float previousHead, float direction, CSequence* sequence) {
  int32_t starts[2], ends[2];
  if (!Track_FindCrossedKeyframes(head, previousHead, direction, 1.0f, track, sequence, starts,
                                  ends))
    return;
  auto* store =
      static_cast<CKeyFrameStore<CSequenceTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const float whole = std::trunc(head);
  for (int r = 0; r < 2; ++r) {
    // Up to two ranges of keyframes come back, and a negative start marks one that is not used.
    if (starts[r] < 0) continue;
    // A range may run downwards, so the step follows the order of its ends.
    const int32_t step = starts[r] > ends[r] ? -1 : 1;
    for (int32_t i = starts[r];; i += step) {
      Keyframe<CSequenceTrackKey>* k =
          i >= 0 && i < store->keyframeCount ? store->KeyframeAt(i) : nullptr;
      auto* entry = k ? Keyframe_GetFirstChannelKey(k) : nullptr;
      CSequenceTrackKey* key = entry ? entry->value : nullptr;
      CSequence* nested = key ? g_SequenceManager.GetSequence(key->sequenceId) : nullptr;
      // A keyframe without a key draws nothing, and a sequence already being drawn is not
      // entered again (a sequence that holds itself would recurse without end).
      if (nested && !SeqDraw_OnStack(nested)) {
        // The pushes go from the outside in: keyframe, key, nested sequence. Instance tracks
        // further down look up their state by a snapshot of this stack, so the order is part of
        // the lookup. The last push is also what SeqDraw_OnStack detects.
        SequenceEvalScope keyframeScope(k);
        SequenceEvalScope keyScope(key);
        SequenceEvalScope sequenceScope(nested);
        float length = k->length;
        // A stretched keyframe lasts until the next one starts, or until the sequence ends.
        // Starting at 10 with the next at 40 it lasts 30; as the last one in a sequence of length
        // 100 it lasts 90.
        if (k->stretch) {
          length = i + 1 < store->keyframeCount ? store->keyframes[i + 1]->frame - k->frame
                                                : sequence->length - k->frame;
        }
        const float ks = k->frame;
        // The whole frame of the head decides: start 10 and length 5 cover frames 10 to 14. A head
        // of 14.6 still counts, and the clamp below draws it as 14.
        if (ks <= whole && whole < ks + length) {
          GR_MarkViewBoundsDirty();
          const float h = std::fmin(std::fmax(head, ks), ks + length - 1.0f);
          const float p = std::fmin(std::fmax(previousHead, ks), ks + length - 1.0f);
          float rate = 1.0f;
          if (sequence->playbackSpeed != 0.0f) {
            // The rate is in nested frames per parent frame. If the parent's speed type is 0, a
            // nested speed of 60 under a parent speed of 30 gives 2, so 5 frames into the keyframe
            // the nested head stands at 10.
            rate = nested->playbackSpeed;
            if (sequence->playbackSpeedType == 0) rate /= sequence->playbackSpeed;
          }
          if (node && (node->explicitValues & kEvalExplicitImageSpeed)) rate *= node->imagespeed;
          float localHead = rate * (h - ks);
          const float localPrevious = rate * (p - ks);
          float localDirection = head < previousHead ? -1.0f : 1.0f;
          bool finished = false, wrapped = false;
          Sequence_ApplyLoopMode(nested, &localHead, &localDirection, &finished, &wrapped);
          Sequence_DrawWithOrigin(area, layer, element, node ? node->firstChildNode : nullptr,
                                  localHead, localPrevious, localDirection, nested, true);
        }
      }
      // Tested after the body, so the end of the range is included and a range of a single
      // keyframe is handled once. Skipped keyframes reach this test too, which is what ends the
      // loop.
      if (i == ends[r]) break;
    }
  }
}

// ---- Instance tracks ----

void Sequence_DrawInstanceTrack(CLayerElementBase* element, CSequenceBaseTrack* track, float head,
                                CSequence* sequence) {
  auto* store =
      static_cast<CKeyFrameStore<CInstanceTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const int32_t index = store->FindKeyframeIndex(head, sequence->length);
  if (index < 0) return;
  Keyframe<CInstanceTrackKey>* k = store->KeyframeAt(index);
  SequenceEvalScope keyframeScope(k);
  CSequenceInstance* si =
      g_SequenceManager.GetInstance(static_cast<CLayerSequenceElement*>(element)->sequenceInstance);
  if (!si) return;
  // Instances are drawn at their own room positions.
  SeqDrawWorldScope world;
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  world.Set(identity);
  int32_t position = 0;
  while (auto* e = k->channels->GetNext(&position, nullptr)) {
    if (!e->value) continue;
    SequenceEvalScope keyScope(e->value);
    // Taken while the keyframe and key are both on the stack, because the path has to name this
    // very key. The snapshot belongs to this function and is needed only for the lookup.
    TrackPath* path = SequenceEvalStack_Snapshot();
    const SequenceInstanceState* record = InstanceStates_Find(si->instanceStates, path);
    TrackPath_Free(path);
    if (!record || record->instanceId < 0) continue;
    // The record holds an id, not a pointer, so an instance that has since left the map is simply
    // skipped.
    CInstance* inst = InstanceIdMap_Find(record->instanceId);
    if (!inst || !inst->object) continue;
    const uint32_t flags = inst->instanceFlags;
    if (!(flags & kInstanceFlagVisible) ||
        (flags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)))
      continue;
    DrawLayer_DrawInstanceBody(inst);
  }
}

// ---- Clip masks ----

void SeqDraw_AppendMask(RenderStateOverride* record) {
  if (g_SeqDrawOpenMasks.last)
    g_SeqDrawOpenMasks.last->next = record;
  else
    g_SeqDrawOpenMasks.first = record;
  g_SeqDrawOpenMasks.last = record;
  ++g_SeqDrawOpenMasks.count;
}

// Closes the innermost mask: its record goes and the enclosing mask's record is applied
// again, or, with none left open, the states from before the outermost.
void SeqDraw_CloseMask() {
  RenderStateOverride* closing = g_SeqDrawOpenMasks.last;
  if (!closing) return;
  RenderStateOverride* before = nullptr;
  // The list is linked forwards only, so the enclosing mask is found by walking from the
  // outermost. before stays null if the closing mask is the only one.
  for (RenderStateOverride* r = g_SeqDrawOpenMasks.first; r != closing; r = r->next) before = r;
  if (before)
    before->next = nullptr;
  else
    g_SeqDrawOpenMasks.first = nullptr;
  g_SeqDrawOpenMasks.last = before;
  --g_SeqDrawOpenMasks.count;
  delete closing;
  if (before)
    before->Apply();
  else
    g_SeqDrawSavedStates->Apply();
}

void SeqDraw_SetAlphaTest(uint32_t enable, uint32_t ref, uint32_t func) {
  g_States.SetRenderState(kRS_AlphaTestEnable, enable);
  g_States.SetRenderState(kRS_AlphaRef, ref);
  g_States.SetRenderState(kRS_AlphaFunc, func);
}

void Sequence_DrawClipMaskTrack(const int32_t area[4], CLayer* layer, CLayerElementBase* element,
                                TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                                float previousHead, float direction, CSequence* sequence) {
  // The mask and subject sub-tracks with their nodes, found by the node rule of the walk.
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
  // Moves in step with the sub-tracks: each enabled track that is not a parameter track takes one
  // node, whether or not it is used. Only the first mask and the first subject count, but later
  // ones still have to advance the cursor.
  TrackEvalNode* cursor = node ? node->firstChildNode : nullptr;
  for (CSequenceBaseTrack* t = track->firstSubTrack; t; t = t->nextTrack) {
    if (SeqDraw_IsParameterTrack(t->type) || !t->IsEnabled()) continue;
    if (t->type == kTrackTypeClipMaskMask && !mask) {
      mask = t;
      maskNode = cursor;
    } else if (t->type == kTrackTypeClipMaskSubject && !subject) {
      subject = t;
      subjectNode = cursor;
    }
    if (cursor) cursor = cursor->nextNode;
  }
  // Without both halves there is nothing to clip.
  if (!mask || !subject) return;

  // Pushes the half itself, so the paths of instances below it include it, then draws its
  // sub-tracks with the children of its node. The matrix of the half's own node is not applied.
  const auto walk = [&](CSequenceBaseTrack* half, TrackEvalNode* halfNode) {
    SequenceEvalScope scope(half);
    Sequence_DrawTracks(area, layer, element, halfNode ? halfNode->firstChildNode : nullptr, head,
                        previousHead, direction, half->firstSubTrack, sequence);
  };
  using O = RenderStateOverride;
  if (!g_SeqDrawSavedStates) g_SeqDrawSavedStates = new RenderStateOverride();
  // Captured only when no mask is open. A capture inside another mask would record that mask's
  // states as the ones to return to.
  if (g_SeqDrawOpenMasks.count == 0) {
    g_SeqDrawSavedStates->Capture();
    g_States.SetRenderState(kRS_StencilEnable, 1);
  }
  const O& saved = *g_SeqDrawSavedStates;
  // The mask writes its level into the stencil, drawing no colour.
  auto* record = new RenderStateOverride();
  // Read before the record is appended, so the outermost mask gets level 1 and a mask opened
  // inside it level 2.
  record->values[O::kStencilRef] = uint32_t(g_SeqDrawOpenMasks.count + 1);
  record->values[O::kStencilFunc] = kSeqCompareGreater;
  record->values[O::kStencilPass] = kSeqStencilReplace;
  record->values[O::kColourWrite] = 0;
  record->values[O::kZWrite] = 0;
  record->Apply();
  SeqDraw_AppendMask(record);
  // Judged by the states from before the outermost mask, so nested masks decide the same way. If
  // the alpha test was already on, its settings are left as they are.
  const bool ownAlphaTest = saved.values[O::kAlphaTest] == 0;
  // Only pixels with some alpha mark the stencil.
  if (ownAlphaTest) SeqDraw_SetAlphaTest(1, 0, kSeqCompareGreater);
  walk(mask, maskNode);

  // The subject shows where the mask marked the stencil.
  const bool outer = g_SeqDrawOpenMasks.count < 2;
  g_States.SetRenderState(kRS_StencilPass, kSeqStencilIncrement);
  g_States.SetRenderState(kRS_StencilFunc, outer ? kSeqCompareLessEqual : kSeqCompareEqual);
  g_States.SetRenderState(kRS_ColourWriteEnable, outer ? saved.values[O::kColourWrite] : 0);
  g_States.SetRenderState(kRS_ZWriteEnable, outer ? saved.values[O::kZWrite] : 0);
  if (ownAlphaTest)
    SeqDraw_SetAlphaTest(0, saved.values[O::kAlphaRef], saved.values[O::kAlphaFunc]);
  walk(subject, subjectNode);

  // The mask again, clearing what it marked.
  if (ownAlphaTest) SeqDraw_SetAlphaTest(1, 0, kSeqCompareGreater);
  g_States.SetRenderState(kRS_StencilPass, kSeqStencilZero);
  g_States.SetRenderState(kRS_StencilFunc, kSeqCompareEqual);
  g_States.SetRenderState(kRS_ColourWriteEnable, 0);
  g_States.SetRenderState(kRS_ZWriteEnable, 0);
  walk(mask, maskNode);

  SeqDraw_CloseMask();
}

}  // namespace

// ---- The walk ----

void Sequence_DrawTracks(const int32_t area[4], CLayer* layer, CLayerElementBase* element,
                         TrackEvalNode* firstNode, float head, float previousHead, float direction,
                         CSequenceBaseTrack* firstTrack, CSequence* sequence) {
  if (!sequence || !firstTrack) return;
  TrackEvalNode* node = firstNode;
  for (CSequenceBaseTrack* t = firstTrack; t; t = t->nextTrack) {
    // Parameter and disabled tracks have no node; an invisible track has one.
    if (SeqDraw_IsParameterTrack(t->type) || !t->IsEnabled()) continue;
    if (!t->IsVisible()) {
      // An invisible track still uses up its node. Without this step the tracks after it would be
      // drawn with the wrong nodes.
      if (node) node = node->nextNode;
      continue;
    }
    SequenceEvalScope scope(t);
    // Mask and subject tracks are drawn by Sequence_DrawClipMaskTrack. As the walk also goes
    // through the sub-tracks of a clip mask track, they are passed over here, or they would appear
    // a second time without clipping.
    if (node && t->type != kTrackTypeClipMaskMask && t->type != kTrackTypeClipMaskSubject) {
      SeqDrawWorldScope world;
      world.PreMultiply(SeqDraw_NodeMatrix(node));
      switch (t->type) {
        case kTrackTypeGraphic:
          Sequence_DrawGraphicTrack(layer, element, node, t, head, previousHead, sequence);
          break;
        case kTrackTypeSequence:
          Sequence_DrawSequenceTrack(area, layer, element, node, t, head, previousHead, direction,
                                     sequence);
          break;
        case kTrackTypeClipMask:
          Sequence_DrawClipMaskTrack(area, layer, element, node, t, head, previousHead, direction,
                                     sequence);
          break;
        case kTrackTypeInstance:
          Sequence_DrawInstanceTrack(element, t, head, sequence);
          break;
        // Other track types draw nothing themselves, but their sub-tracks are still walked below.
        default:
          break;
      }
      // Runs inside the world scope, so sub-tracks inherit this track's matrix on top of those of
      // its parents.
      if (t->firstSubTrack)
        Sequence_DrawTracks(area, layer, element, node->firstChildNode, head, previousHead,
                            direction, t->firstSubTrack, sequence);
    }
    if (node) node = node->nextNode;
  }
}

void Sequence_DrawWithOrigin(const int32_t area[4], CLayer* layer, CLayerElementBase* element,
                             TrackEvalNode* firstNode, float head, float previousHead,
                             float direction, CSequence* sequence, bool nested) {
  if (!sequence) return;
  SeqDrawWorldScope world;
  // Moves the origin to the element's position: with origin (32, 16), the sequence's point (32,
  // 16) lands exactly there. Nested sequences pass true and are not shifted here.
  if (!nested && (sequence->xorigin != 0.0f || sequence->yorigin != 0.0f)) {
    Matrix44 shift;
    GR_Matrix_Build(shift, -sequence->xorigin, -sequence->yorigin, 0, 0, 0, 0, 1, 1, 1);
    world.PreMultiply(shift);
  }
  Sequence_DrawTracks(area, layer, element, firstNode, head, previousHead, direction,
                      sequence->firstTrack, sequence);
}

void DrawLayer_Sequence(const int32_t area[4], CLayer* layer, CLayerElementBase* element) {
  if (!element || element->type != kLayerElementSequence) return;
  auto* e = static_cast<CLayerSequenceElement*>(element);
  CSequenceInstance* si = g_SequenceManager.GetInstance(e->sequenceInstance);
  // Without evaluation nodes there is nothing to place or draw, since the walk draws only tracks
  // that have a node.
  if (!si || !si->firstEvalNode) return;
  CSequence* sequence = g_SequenceManager.GetSequence(si->sequenceId);
  if (!sequence) return;
  SeqDrawWorldScope world;
  if (e->x != 0.0f || e->y != 0.0f || e->angle != 0.0f || e->xscale != 1.0f || e->yscale != 1.0f) {
    // Scaled, then turned, then moved to the element's position.
    Matrix44 scale, turn, placed;
    Matrix_SetIdentity(scale);
    scale.m[0] = e->xscale;
    scale.m[5] = e->yscale;
    Matrix_BuildRotationZ(turn, e->angle);
    Matrix_Multiply(placed, scale, turn);
    // Set after the multiplication, so the position is neither scaled nor turned. With xscale 2 a
    // point 10 along the x axis ends 20 from the element's position, in the turned direction.
    placed.m[12] = e->x;
    placed.m[13] = e->y;
    world.PreMultiply(placed);
  }
  // The outermost sequence goes on the stack before its tracks are walked, so a track that nests
  // this same sequence finds it there and does not enter it again.
  SequenceEvalScope scope(sequence);
  Sequence_DrawWithOrigin(area, layer, element, si->firstEvalNode, si->headPosition,
                          si->lastHeadPosition, si->headDirection, sequence, false);
}
