// Sprite records: life cycle, frame editing, bounding box and radius, collision masks,
// textures and entries of frames held in bitmaps, and loading from the game file's
// sprite elements and from image files.
#include "sprite/sprite.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "data/save_area.h"
#include "gfx/d3d_device.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "sprite/bitmap.h"
#include "sprite/image_decode.h"
#include "sprite/nineslice.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/vector_sprite.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

// Builds and maintains sprites whose frames come either from texture-page entries that point into
// the game file's memory, or from bitmaps the sprite owns. entriesOwned tells the two apart, and
// the mask, texture and entry builders leave a sprite with game-file entries alone. Paths that
// change frames edit the bitmaps first, then derive textures, entries, bounding box and masks from
// them in that order. Loading starts with Clear, so callers that reuse a sprite save its name and
// index around it.
SpriteSequenceHooks g_SpriteSequenceHooks;

CSprite::CSprite() {
  Clear();
}

CSprite::~CSprite() {
  Clear();
}

// Entries taken from the game file are pointers into its image and must not be deleted, so only
// owned ones are unregistered and freed. In both cases the list is emptied, which also detaches a
// sprite from its game-file pages.
void CSprite::FreeOwnEntries() {
  if (entriesOwned)
    for (TexturePageEntry* e : entries) {
      // Unregistered while the pointer is still valid, so the handle table is not left holding a
      // deleted entry.
      TextureHandles_UnregisterEntry(e);
      delete e;
    }
  entries.clear();
  entriesOwned = false;
  ownEntryCount = 0;
}

void CSprite::DestroyBitmaps() {
  for (CBitmap32* b : bitmaps) delete b;
  bitmaps.clear();
}

// Returns the sprite to an empty 1 by 1 bitmap sprite and releases what it holds. It also wipes
// name and index, so Assign, CreateFromSurface and LoadFromPixels keep copies and put them back.
void CSprite::Clear() {
  FreeVectorData();
  SkeletonSprite_Free(skeleton);
  skeleton = nullptr;
  FreeOwnEntries();
  DestroyBitmaps();
  Call(g_SpriteSequenceHooks.Release, sequence);
  sequence = nullptr;
  // The collector's proxy goes before the nine-slice record, so the proxy no longer refers to this
  // sprite when the record is released.
  ReleaseGCProxy();
  NineSlice_Release(nineSlice);
  nineSlice = nullptr;
  FreeTextures();
  textures.clear();
  frameCount = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  width = height = 1;
  transparent = true;
  smooth = false;
  preload = true;
  precise = true;
  bboxMode = 0;
  xOrigin = yOrigin = 0;
  FreeMasks();
  name = nullptr;
  index = 0;
  kind = kSpriteBitmap;
}

// Clearing masksBuilt along with the data matters: UnpackMasks does nothing while it is set.
void CSprite::FreeMasks() {
  for (SpriteMask& m : masks) KV_FREE(m.data);
  masks.clear();
  masksBuilt = false;
}

// The radius is the distance from the origin to the farthest corner, rounded up. A 64 by 32 sprite
// with its origin at 0,0 has its farthest corner at 64,32: the root of 5120 is about 71.6, giving
// 72.
void CSprite::ComputeRadius() {
  // Sizes and origins come from the game file: the distance is worked out in doubles so
  // that no product overflows, and kept within the radius's range.
  const auto corner = [](int64_t dx, int64_t dy) {
    const double d = std::ceil(std::sqrt(float(double(dx) * double(dx) + double(dy) * double(dy))));
    return int32_t(std::min(d, double(INT32_MAX)));
  };
  // Widened to 64 bits before the subtractions, since w - x can leave the 32-bit range when the
  // origin is extreme.
  const int64_t w = width, h = height, x = xOrigin, y = yOrigin;
  radius = std::max({corner(x, y), corner(w - x, y), corner(x, h - y), corner(w - x, h - y)});
}

// Mode 0 fits the box to the pixels, mode 1 takes the whole frame and mode 2 keeps the box that
// was set by hand. The radius is refreshed in all three. Edges are inclusive, so a full frame 32
// wide spans 0 to 31.
void CSprite::ComputeBoundingBox() {
  ComputeRadius();
  if (bboxMode == 2) return;
  // An opaque sprite fills its whole frame, so it gets the full box even in mode 0.
  if (!transparent || bboxMode == 1) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
    return;
  }
  if (frameCount == 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  if (kind == kSpriteVector) {
    // With no vector data the previous box is left as it is.
    if (vectorData) {
      const VectorHeader& h = vectorData->header;
      bboxLeft = Vector_Truncate(h.left);
      bboxTop = Vector_Truncate(h.top);
      bboxRight = Vector_Truncate(h.right);
      bboxBottom = Vector_Truncate(h.bottom);
    }
    return;
  }
  // A sprite drawn from game-file pages may have no bitmaps yet, so its pixels are read back from
  // the textures. If nothing can be read, the old box stays.
  if (bitmaps.empty()) CreateBitmapsFromTexturePages();
  if (bitmaps.empty()) return;
  // The box starts inside out, with left and top at the far edge and right and bottom at 0, so the
  // first frame's box replaces it and later ones can only widen it. The result covers the solid
  // area of all frames together.
  int32_t l = width - 1, t = height - 1, r = 0, b = 0;
  for (CBitmap32* bm : bitmaps) {
    if (!bm) continue;
    const BitmapBoundingBox box = bm->GetBoundingBox();
    l = std::min(l, box.left);
    t = std::min(t, box.top);
    r = std::max(r, box.right);
    b = std::max(b, box.bottom);
  }
  bboxLeft = l;
  bboxTop = t;
  bboxRight = r;
  bboxBottom = b;
}

// Takes effect only in mode 2; in the other modes the box is derived and a later
// ComputeBoundingBox would overwrite it.
void CSprite::SetBoundingBox(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (bboxMode != 2) return;
  bboxLeft = l;
  bboxTop = t;
  bboxRight = r;
  bboxBottom = b;
}

// Switching to mode 2 keeps the current box as the starting point, because ComputeBoundingBox
// returns early for that mode. Unknown modes are ignored.
void CSprite::SetBoundingBoxMode(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  if (mode == bboxMode) return;
  bboxMode = mode;
  ComputeBoundingBox();
}

// Builds one byte per pixel for each frame, 1 where the alpha is not zero. Existing masks are
// dropped first, so a sprite that fails the conditions ends with none and masksBuilt false.
void CSprite::CreateMask() {
  FreeMasks();
  if (!precise || !transparent || frameCount < 1 || kind != kSpriteBitmap) return;
  // Frames on game-file pages have their masks packed in the file; UnpackMasks expands those
  // instead.
  if (HasEntries() && !entriesOwned) return;
  const int32_t n = int32_t(width) * height;
  masks.resize(size_t(frameCount));
  for (int32_t f = 0; f < frameCount; ++f) {
    SpriteMask& m = masks[size_t(f)];
    m.size = n;
    m.data = static_cast<uint8_t*>(KV_ALLOC_ZERO(n));
    CBitmap32* bm = f < int32_t(bitmaps.size()) ? bitmaps[size_t(f)] : nullptr;
    // A frame with no bitmap, or one of another size, keeps its zeroed mask and so collides with
    // nothing. The size test also keeps the loop below within the bitmap's pixels.
    if (!bm || !bm->IsValid() || bm->GetWidth() != width || bm->GetHeight() != height) continue;
    const uint32_t* px = bm->Pixels();
    for (int32_t i = 0; i < n; ++i) m.data[i] = (px[i] >> 24) >= 1 ? 1 : 0;
  }
  masksBuilt = true;
}

namespace {

// Fills one frame's mask: kind 0 from the bitmap's alpha, 1 as a rectangle, 2 as an ellipse and 3
// as a diamond, the last three inscribed in box. The mask must already be allocated with w * h
// bytes. If other is given, its solid pixels are added to the result.
void BuildFrameMask(const SpriteMask* other, SpriteMask* mask, CBitmap32* bitmap, int32_t kind,
                    uint32_t tolerance, int32_t w, int32_t h, const int32_t box[4]) {
  if (kind == 0) {
    if (bitmap && bitmap->IsValid() && bitmap->GetWidth() == w && bitmap->GetHeight() == h) {
      const uint32_t* px = bitmap->Pixels();
      // The alpha is compared in place in the top byte, so tolerance is on that scale: 0 accepts
      // any alpha from 1 up, while 0x80000000 accepts alpha 0x81 and up.
      for (int32_t i = 0; i < w * h; ++i) mask->data[i] = (px[i] & 0xFF000000u) > tolerance;
    }
  } else {
    std::memset(mask->data, 0, size_t(mask->size));
    // Only the loop range is clipped to the frame; centre and radii come from the unclipped box,
    // so a box that hangs over the edge keeps its shape and is merely cut off.
    const int32_t l = std::max(0, box[0]), t = std::max(0, box[1]);
    const int32_t r = std::min(w - 1, box[2]), b = std::min(h - 1, box[3]);
    const int32_t cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    // The extra half pixel lets the inclusive edge pixels count as inside. For a box from 0 to 10
    // the centre is 5 and the radius 5.5, so x = 10 gives 5 / 5.5, about 0.91, which is under 1.
    const float rx = float(cx - box[0]) + 0.5f, ry = float(cy - box[1]) + 0.5f;
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x) {
        bool solid = false;
        const float dx = float(x - cx) / rx, dy = float(y - cy) / ry;
        if (kind == 1)
          solid = true;
        else if (kind == 2)
          solid = rx > 0 && ry > 0 && dx * dx + dy * dy < 1.0f;
        else if (kind == 3)
          solid = rx > 0 && ry > 0 && std::fabs(dx) + std::fabs(dy) < 1.0f;
        if (solid) mask->data[y * w + x] = 1;
      }
  }
  if (other)
    for (int32_t i = 0; i < mask->size; ++i)
      if (other->data[i]) mask->data[i] = 1;
}

}  // namespace

// Replaces the sprite's masks and bounding box by explicit choice. mode selects the box as in
// ComputeBoundingBox, maskKind the shape drawn by BuildFrameMask. The box has to be settled before
// the masks, since the shaped kinds are drawn inside it. Sprites on game-file pages lose any
// unpacked masks and are otherwise unchanged.
void CSprite::CollisionMask(bool separate, int32_t mode, const int32_t rect[4], int32_t maskKind,
                            uint32_t tolerance) {
  if (kind != kSpriteBitmap) return;
  FreeMasks();
  if (HasEntries() && !entriesOwned) return;
  const int32_t n = width * height;
  masks.resize(size_t(frameCount));
  // All masks are allocated up front and zeroed, so a frame with no usable bitmap has a blank mask
  // rather than a null one.
  for (SpriteMask& m : masks) {
    m.size = n;
    m.data = static_cast<uint8_t*>(KV_ALLOC_ZERO(n));
  }
  if (mode == 0) {
    int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (int32_t f = 0; f < int32_t(bitmaps.size()); ++f) {
      CBitmap32* bm = bitmaps[size_t(f)];
      if (!bm || !bm->IsValid()) continue;
      // Two boxes are tracked at once. The sprite's box l, t, r, b counts pixels above the
      // tolerance over all frames; the frame's box fl, ft, fr, fb counts any alpha at all, because
      // it crops what is drawn and must not cut off faint pixels.
      int32_t fl = INT32_MAX, ft = INT32_MAX, fr = INT32_MIN, fb = INT32_MIN;
      for (int32_t y = 0; y < bm->GetHeight(); ++y)
        for (int32_t x = 0; x < bm->GetWidth(); ++x) {
          const uint32_t p = bm->At(x, y);
          if ((p & 0xFF000000u) > tolerance) {
            l = std::min(l, x);
            t = std::min(t, y);
            r = std::max(r, x);
            b = std::max(b, y);
          }
          if (p >> 24) {
            fl = std::min(fl, x);
            ft = std::min(ft, y);
            fr = std::max(fr, x);
            fb = std::max(fb, y);
          }
        }
      // Only owned entries may be rewritten; others lie in the game file's memory.
      if (entriesOwned && f < int32_t(entries.size()) && entries[size_t(f)]) {
        TexturePageEntry* e = entries[size_t(f)];
        if (fr >= fl) {
          // The entry shrinks to the visible part, and the offset equals the position because the
          // texture holds the whole frame. Visible columns 3 to 10 give x and xOffset 3 and a
          // width of 8.
          e->x = e->xOffset = int16_t(fl);
          e->y = e->yOffset = int16_t(ft);
          e->width = e->cropWidth = int16_t(fr - fl + 1);
          e->height = e->cropHeight = int16_t(fb - ft + 1);
        } else {
          // A fully transparent frame has no box, so its crop becomes a single pixel at offset 0.
          e->xOffset = e->yOffset = 0;
          e->cropWidth = e->cropHeight = 1;
        }
      }
    }
    // No pixel passed the tolerance in any frame, so the sentinels are still in place; the box
    // collapses to 0,0,0,0 instead of reaching the masks as extreme values.
    if (r < l) l = t = r = b = 0;
    bboxLeft = l;
    bboxTop = t;
    bboxRight = r;
    bboxBottom = b;
  } else if (mode == 1) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  } else if (mode == 2) {
    // A hand-set box is kept inside the frame: with a width of 32, a right edge of 40 becomes 31.
    // The inner max keeps the clamp's upper bound from dropping below its lower one.
    bboxLeft = std::clamp(rect[0], 0, std::max(0, width - 1));
    bboxRight = std::clamp(rect[2], 0, std::max(0, width - 1));
    bboxTop = std::clamp(rect[1], 0, std::max(0, height - 1));
    bboxBottom = std::clamp(rect[3], 0, std::max(0, height - 1));
  }
  // A mode outside 0 to 2 leaves both the mode and the box as they were, and the masks are still
  // rebuilt with that box.
  bboxMode = (mode >= 0 && mode <= 2) ? mode : bboxMode;
  const int32_t box[4] = {bboxLeft, bboxTop, bboxRight, bboxBottom};
  separateMasks = separate;
  for (int32_t f = 0; f < frameCount; ++f) {
    CBitmap32* bm = f < int32_t(bitmaps.size()) ? bitmaps[size_t(f)] : nullptr;
    // Without separate masks, each frame after the first also takes in the solid pixels of frame
    // 0, which is why frame 0 has to be built first.
    const SpriteMask* other = (!separate && f > 0) ? &masks[0] : nullptr;
    BuildFrameMask(other, &masks[size_t(f)], bm, maskKind, tolerance, width, height, box);
  }
  masksBuilt = true;
}

// Writes left, top, right, bottom. A frame out of range, or one with no data, yields four zeros,
// so out is always set.
void CSprite::GetFrameBounds(int32_t frame, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (frame < 0 || frame >= frameCount) return;
  if (kind == kSpriteVector) {
    if (vectorData && frame < int32_t(vectorData->header.frames.size())) {
      const float* b = vectorData->header.frames[size_t(frame)].bounds;  // left, right, top, bottom
      // The source order is left, right, top, bottom, so the two middle values swap places on the
      // way out.
      out[0] = Vector_Truncate(b[0]);
      out[1] = Vector_Truncate(b[2]);
      out[2] = Vector_Truncate(b[1]);
      out[3] = Vector_Truncate(b[3]);
    }
    return;
  }
  if (HasEntries()) {
    const TexturePageEntry* e = EntryAt(frame);
    if (!e) return;
    out[0] = e->xOffset;
    out[1] = e->yOffset;
    // The right and bottom from an entry lie one past the last pixel: offset 3 and width 8 give
    // 11.
    out[2] = e->xOffset + e->width;
    out[3] = e->yOffset + e->height;
    return;
  }
  if (frame < int32_t(bitmaps.size()) && bitmaps[size_t(frame)]) {
    const BitmapBoundingBox b = bitmaps[size_t(frame)]->GetBoundingBox();
    out[0] = b.left;
    out[1] = b.top;
    out[2] = b.right;
    out[3] = b.bottom;
  }
}

// Returns a frame's texture value in one of two forms: the address of its entry when the sprite
// has entries, otherwise the texture handle. -1 means there is none, as for vector and skeleton
// sprites.
intptr_t CSprite::GetFrameTexture(int32_t frame) const {
  if (kind != kSpriteBitmap || frameCount < 1) return -1;
  const int32_t f = WrapFrame(frame);
  if (HasEntries()) return f < int32_t(entries.size()) ? intptr_t(entries[size_t(f)]) : -1;
  return f < int32_t(textures.size()) ? textures[size_t(f)] : -1;
}

bool CSprite::NineSliceOn() const {
  return nineSlice && nineSlice->enabled;
}

void CSprite::ReleaseGCProxy() {
  if (!gcProxy) return;
  // The back pointer is cut first because a proxy under the collector can outlive the sprite, and
  // must not lead back to it.
  gcProxy->sprite = nullptr;
  GC_RemoveRootObject(gcProxy);
  // Without a collector nothing else would ever free the proxy.
  if (!GC_IsEnabled()) delete gcProxy;
  gcProxy = nullptr;
}

// Swaps in a nine-slice record and counts this sprite among its holders. The new record is counted
// before the old one is let go. Passing the record already held does nothing, so it is not counted
// twice.
void CSprite::SetNineSlice(CNineSliceData* ns) {
  if (ns == nineSlice) return;
  if (ns) ++ns->holders;
  CNineSliceData* previous = nineSlice;
  nineSlice = ns;
  if (GC_IsEnabled()) {
    // Under the collector the old record only loses a holder here and is not released directly,
    // unlike in the branch without a collector.
    if (previous && previous->holders > 0) --previous->holders;
    if (ns) {
      if (!gcProxy) gcProxy = new Sprite_GCProxy(this);
      // The sprite itself is not a collected object, so the proxy stands in for it as the owner
      // that the write barrier records.
      GC_WriteBarrier(gcProxy, ns);
    } else {
      ReleaseGCProxy();
    }
  } else {
    NineSlice_Release(previous);
  }
}

// The order matters: entries copy the texture handles, so textures come first. The box and masks
// are then worked out from the bitmaps under the current bboxMode, transparent and precise, which
// callers must set beforehand.
void CSprite::RebuildAfterFrameChange() {
  InitTextures();
  CreateTexturePageEntries();
  ComputeBoundingBox();
  CreateMask();
}

// Makes this sprite a copy of src while keeping its own name and index. Only bitmap sprites can be
// copied; for any other source, or for itself, the sprite is left untouched, since Clear would
// otherwise destroy the very data to be copied.
void CSprite::Assign(const CSprite* src) {
  if (!src || src->kind != kSpriteBitmap || src == this) return;
  const int32_t keepIndex = index;
  const char* keepName = name;
  Clear();
  index = keepIndex;
  name = keepName;
  width = src->width;
  height = src->height;
  bboxLeft = src->bboxLeft;
  bboxTop = src->bboxTop;
  bboxRight = src->bboxRight;
  bboxBottom = src->bboxBottom;
  transparent = src->transparent;
  smooth = src->smooth;
  preload = src->preload;
  bboxMode = src->bboxMode;
  precise = src->precise;
  xOrigin = src->xOrigin;
  yOrigin = src->yOrigin;
  frameCount = src->frameCount;
  radius = src->radius;
  packedMasks = src->packedMasks;
  packedMaskCount = src->packedMaskCount;
  separateMasks = src->separateMasks;
  const bool shared = src->HasEntries() && !src->entriesOwned;
  // Game-file entries are shared by pointer. entriesOwned is false after Clear, so neither sprite
  // will delete them.
  if (shared) entries = src->entries;
  for (CBitmap32* b : src->bitmaps) bitmaps.push_back(b ? new CBitmap32(*b) : nullptr);
  InitTextures();
  // Own entries name the source's textures, so the copy makes new ones for the textures just
  // created from its own bitmaps.
  if (!shared) CreateTexturePageEntries();
  CreateMask();
  if (src->nineSlice) {
    // The copy gets a nine-slice record of its own, so that editing one sprite's slices does not
    // change the other's.
    auto* ns = new CNineSliceData;
    ns->left = src->nineSlice->left;
    ns->top = src->nineSlice->top;
    ns->right = src->nineSlice->right;
    ns->bottom = src->nineSlice->bottom;
    ns->enabled = src->nineSlice->enabled;
    std::copy(src->nineSlice->tileModes, src->nineSlice->tileModes + 5, ns->tileModes);
    ns->changed = true;
    SetNineSlice(ns);
  }
}

// Appends copies of the source's frames, resized to this sprite's size. Both sprites need bitmaps,
// because frames on texture pages have no pixels here to copy.
void CSprite::Merge(CSprite* src) {
  if (!src) return;
  if (frameCount == 0) {
    width = src->width;
    height = src->height;
  }
  if (bitmaps.empty())
    VM_ThrowErrorText("sprite_merge() requires the destination sprite to have been duplicated");
  if (src->bitmaps.empty())
    VM_ThrowErrorText("sprite_merge() requires the source sprite to have been duplicated");
  // The bound is the source's frame count, which changes only after the loop, so merging a sprite
  // into itself also ends: 3 frames become 6.
  for (int32_t f = 0; f < src->frameCount && f < int32_t(src->bitmaps.size()); ++f) {
    CBitmap32* b = src->bitmaps[size_t(f)] ? new CBitmap32(*src->bitmaps[size_t(f)]) : nullptr;
    if (b) b->Resize(width, height);
    bitmaps.push_back(b);
  }
  frameCount += src->frameCount;
  // Every frame now has pixels of its own: draw them from the sprite's own textures
  // rather than from pages that know only the first frames.
  FreeOwnEntries();
  RebuildAfterFrameChange();
}

namespace {
// Turns a grabbed surface into a frame. With keepAlpha the surface's alpha is taken over and
// background removal and smoothing run as separate steps, smoothing only if the background was
// removed. Otherwise the constructor does both. The caller owns the result.
CBitmap32* FrameFromGrab(TBitmap* grab, bool removeBackground, bool smooth, bool keepAlpha) {
  CBitmap32* b;
  if (keepAlpha) {
    b = new CBitmap32(grab, false, false, true);
    if (removeBackground) {
      b->RemoveBackground();
      if (smooth) b->Smooth();
    }
  } else {
    b = new CBitmap32(grab, removeBackground, smooth, false);
  }
  return b;
}
}  // namespace

// Appends one frame. The first frame fixes the sprite's size, and later ones are resized to match
// it.
void CSprite::AddFromSurface(TBitmap* grab, bool removeBackground, bool smoothEdges,
                             bool keepAlpha) {
  if (!grab) return;
  if (frameCount == 0) {
    width = grab->GetWidth();
    height = grab->GetHeight();
  }
  CBitmap32* b = FrameFromGrab(grab, removeBackground, smoothEdges, keepAlpha);
  b->Resize(width, height);
  bitmaps.push_back(b);
  ++frameCount;
  // Entries from the game file would make InitTextures and CreateTexturePageEntries return early,
  // leaving the new frame without a texture, so they are dropped first.
  FreeOwnEntries();
  RebuildAfterFrameChange();
}

// Replaces the whole sprite with one grabbed frame. With no surface, the sprite is still cleared
// and ends up without frames.
void CSprite::CreateFromSurface(TBitmap* grab, bool isPrecise, bool isTransparent, bool smoothEdges,
                                bool isPreload, int32_t xo, int32_t yo, bool keepAlpha) {
  const char* keepName = name;
  const int32_t keepIndex = index;
  Clear();
  name = keepName;
  index = keepIndex;
  if (!grab) return;
  width = grab->GetWidth();
  height = grab->GetHeight();
  precise = isPrecise;
  transparent = isTransparent;
  smooth = smoothEdges;
  preload = isPreload;
  xOrigin = xo;
  yOrigin = yo;
  bboxMode = 0;
  bitmaps.push_back(FrameFromGrab(grab, isTransparent, smoothEdges, keepAlpha));
  frameCount = 1;
  RebuildAfterFrameChange();
}

// Rewrites each frame's alpha from the brightness of a source frame. A shorter source repeats:
// with 4 frames here and 2 in the source, frames 0 to 3 use source frames 0, 1, 0, 1.
void CSprite::SetAlphaFromSprite(CSprite* src) {
  if (!src || src->frameCount < 1) return;
  if (HasEntries() && !entriesOwned)
    VM_ThrowErrorText(
        "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
  if (src->HasEntries() && !src->entriesOwned)
    VM_ThrowErrorText(
        "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
  if (bitmaps.empty() || src->bitmaps.empty()) return;
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    CBitmap32* d = bitmaps[i];
    CBitmap32* s = src->bitmaps[i % src->bitmaps.size()];
    if (d && s) d->AlphaFromBrightness(*s);
  }
  // The textures hold the old alpha and are made again; the entries follow because the handles
  // they stored have just been freed.
  InitTextures();
  CreateTexturePageEntries();
}

// ---- Textures and entries -------------------------------------------------------------

void CSprite::FreeTextures() {
  for (int32_t& t : textures) {
    if (t >= 0) GR_Texture_Free(t);
    t = -1;
  }
}

// Creates one texture per bitmap. The list has frameCount slots even when some bitmaps are null,
// so a texture's index matches its frame's; the gaps stay -1.
void CSprite::InitTextures() {
  FreeTextures();
  if (HasEntries() && !entriesOwned) return;
  textures.assign(size_t(frameCount), -1);
  for (int32_t f = 0; f < frameCount; ++f) {
    CBitmap32* b = f < int32_t(bitmaps.size()) ? bitmaps[size_t(f)] : nullptr;
    if (!b) continue;
    textures[size_t(f)] = GR_Texture_CreateFromBitmap(b);
    if (preload && textures[size_t(f)] >= 0) GR_Texture_Prefetch(textures[size_t(f)]);
  }
}

// Gives each bitmap an entry that covers its whole texture at offset 0. Must run after
// InitTextures, whose handles it copies; a frame with no texture gets page -1.
void CSprite::CreateTexturePageEntries() {
  if (HasEntries() && !entriesOwned) return;
  FreeOwnEntries();
  for (size_t f = 0; f < bitmaps.size(); ++f) {
    auto* e = new TexturePageEntry{};
    const int16_t w = int16_t(bitmaps[f] ? bitmaps[f]->GetWidth() : width);
    const int16_t h = int16_t(bitmaps[f] ? bitmaps[f]->GetHeight() : height);
    e->width = e->cropWidth = e->originalWidth = w;
    e->height = e->cropHeight = e->originalHeight = h;
    e->texturePage = int16_t(f < textures.size() ? textures[f] : -1);
    // Known to the texture handles, so that the frame's texture value (the entry) names
    // its texture wherever a texture is taken, as a loaded sprite's does.
    TextureHandles_RegisterEntry(e);
    entries.push_back(e);
  }
  entriesOwned = true;
  ownEntryCount = int32_t(bitmaps.size());
}

// Rebuilds full-size bitmaps from the texture pages, putting each cropped frame back at its
// offset. Stops at the first frame it cannot read and returns false; frames read before that one
// stay in bitmaps.
bool CSprite::CreateBitmapsFromTexturePages() {
  if (kind != kSpriteBitmap) return false;
  DestroyBitmaps();
  for (int32_t f = 0; f < frameCount; ++f) {
    const TexturePageEntry* e = f < int32_t(entries.size()) ? entries[size_t(f)] : nullptr;
    D3DTexture* tex = e ? GR_Texture_GetD3DTexture(e->texturePage) : nullptr;
    uint8_t* px = tex && e->width > 0 && e->height > 0
                      ? GR_D3D_ReadTexturePixelsEntry(tex, e->x, e->y, e->width, e->height)
                      : nullptr;
    if (!px) return false;
    // A page stored smaller than its image (scaled) reads back at its own size; a
    // ratio below 1 would divide by zero and counts as 1.
    int32_t scale = e->width > 0 ? int32_t(float(e->cropWidth) / float(e->width)) : 1;
    if (scale < 1) scale = 1;
    // Size and offset shrink by the same factor. With cropWidth 256 stored as width 128 the scale
    // is 2, so an originalWidth of 300 gives a bitmap 150 wide and an xOffset of 20 becomes 10.
    const int32_t bw = std::max(1, e->originalWidth / scale),
                  bh = std::max(1, e->originalHeight / scale);
    auto* frame = new CBitmap32(bw, bh, 0);
    // The page holds only the cropped part, so the margins around it must start out transparent.
    std::memset(frame->Pixels(), 0, size_t(bw) * size_t(bh) * 4);
    const int32_t ox = e->xOffset / scale, oy = e->yOffset / scale;
    for (int32_t y = 0; y < e->height; ++y)
      for (int32_t x = 0; x < e->width; ++x) {
        const int32_t tx = ox + x, ty = oy + y;
        // After the integer divisions the stored part may reach past the bitmap's edge, and such
        // pixels are skipped.
        if (tx < 0 || ty < 0 || tx >= bw || ty >= bh) continue;
        uint32_t p;
        std::memcpy(&p, px + (size_t(y) * size_t(e->width) + size_t(x)) * 4, 4);
        frame->At(tx, ty) = p;
      }
    KV_FREE(px);
    bitmaps.push_back(frame);
  }
  return true;
}

// Returns null for a frame out of range; unlike GetFrameTexture it does not wrap the number.
// Sprites whose frames exist only on texture pages have no bitmaps and also yield null.
TBitmap* CSprite::GetFrameBitmap(int32_t frame) {
  if (frame < 0 || frame >= frameCount || bitmaps.empty() || kind != kSpriteBitmap) return nullptr;
  if (frame >= int32_t(bitmaps.size()) || !bitmaps[size_t(frame)]) return nullptr;
  return bitmaps[size_t(frame)]->ToTBitmap();
}

// ---- Game file elements -----------------------------------------------------------------

namespace {
const char* ShownName(const char* name) {
  return name ? name : "(null)";
}
}  // namespace

// Reads a sprite element: 15 fixed words, an optional extended header, then data that depends on
// the kind. Each offset and count is checked against the image before it is used. Entries and
// packed masks are kept as pointers into the image, so its memory must outlive the sprite.
bool CSprite::LoadFromChunk(const GameImage& image, uint32_t element, const char* spriteName) {
  Clear();
  const char* shown = ShownName(spriteName);
  const auto fail = [&](const char* why) {
    GameData_ReportDamage("sprite %s: %s", shown, why);
    return false;
  };
  if (!image.Has(element, 15 * 4)) return fail("the element runs past the end of the file");
  uint32_t at = element;
  const auto word = [&](int i) { return image.U32(element + uint32_t(i) * 4); };
  width = int32_t(word(1));
  height = int32_t(word(2));
  bboxLeft = int32_t(word(3));
  // The file stores the box as left, right, bottom, top, which differs from the order used
  // elsewhere here.
  bboxRight = int32_t(word(4));
  bboxBottom = int32_t(word(5));
  bboxTop = int32_t(word(6));
  transparent = word(7) != 0;
  smooth = word(8) != 0;
  preload = word(9) != 0;
  bboxMode = int32_t(word(10));
  precise = word(11) == 1;
  rotatedRectangle = word(11) == 2;
  xOrigin = int32_t(word(12));
  yOrigin = int32_t(word(13));
  // Entries hold sizes as int16_t, so 32767 is the largest that fits. The limit also keeps width *
  // height within 32 bits.
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    return fail("its frame size is not a positive size");
  const int32_t countWord = int32_t(word(14));
  uint32_t sequenceOffset = 0, nineSliceOffset = 0;
  at = element + 15 * 4;
  // -1 in place of a frame count announces the extended header, which starts with a version and
  // the sprite's kind. Any other negative value is damage.
  if (countWord == -1) {
    if (!image.Has(at, 8)) return fail("its extended header runs past the end of the file");
    const int32_t version = image.I32(at);
    kind = image.I32(at + 4);
    at += 8;
    frameCount = 0;
    if (g_NewerRuntime) {
      // Later versions append words to the playback speed and its type: version 2 adds the
      // sequence offset, version 3 the nine-slice offset. Version 2 thus reads 3 words, 12 bytes.
      const uint32_t words = version >= 3 ? 4 : version == 2 ? 3 : 2;
      if (!image.Has(at, words * 4)) return fail("its speed header runs past the end of the file");
      playbackSpeed = LoadF32(image.data + at);
      playbackSpeedType = image.I32(at + 4);
      if (version >= 2) sequenceOffset = image.U32(at + 8);
      if (version >= 3) nineSliceOffset = image.U32(at + 12);
      at += words * 4;
    }
  } else if (countWord >= 0) {
    frameCount = countWord;
    kind = kSpriteBitmap;
  } else {
    return fail("its frame count is negative");
  }
  if (kind == kSpriteBitmap) {
    // With an extended header the count word was taken by the -1, so the real frame count follows
    // here.
    if (g_NewerRuntime && frameCount == 0 && countWord == -1) {
      if (!image.Has(at, 4)) return fail("its frame count runs past the end of the file");
      frameCount = image.I32(at);
      at += 4;
      if (frameCount < 0) return fail("its frame count is negative");
    }
    // The extra word is the mask count behind the list. The sum is done in 64 bits so that a huge
    // frame count cannot wrap round and pass the check.
    if (!image.Has(at, (uint64_t(frameCount) + 1) * 4))
      return fail("its frame list runs past the end of the file");
    entries.assign(size_t(frameCount), nullptr);
    for (int32_t f = 0; f < frameCount; ++f) {
      const uint32_t off = image.U32(at);
      at += 4;
      // An offset of 0 means the frame has no entry; its slot stays null, so later frames keep
      // their numbers.
      if (off == 0) continue;
      if (!image.Has(off, sizeof(TexturePageEntry)))
        return fail("a frame's texture-page entry lies outside the file");
      entries[size_t(f)] = reinterpret_cast<TexturePageEntry*>(image.data + off);
    }
    packedMaskCount = image.I32(at);
    at += 4;
    if (packedMaskCount < 0) return fail("its mask count is negative");
    if (packedMaskCount > 0) {
      // Mask rows are packed one bit per pixel and padded to whole bytes: a width of 10 takes 2
      // bytes.
      const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
      const uint64_t bytes = rowBytes * uint64_t(height) * uint64_t(packedMaskCount);
      if (!image.Has(at, bytes)) return fail("its collision masks run past the end of the file");
      // The masks stay packed in the image until UnpackMasks is called.
      packedMasks = image.data + at;
      separateMasks = packedMaskCount == frameCount;
    } else {
      packedMasks = nullptr;
      packedMaskCount = 0;
    }
    if (frameCount == 0) entries.clear();
    // Only the radius is worked out, since the bounding box was read from the file.
    ComputeRadius();
  } else if (kind == kSpriteVector) {
    // The bitmap fills' texture-page entries, when the first word announces them.
    if (!image.Has(at, 4)) return fail("its vector data runs past the end of the file");
    const uint32_t first = image.U32(at);
    at += 4;
    // A first word of 8 or more means a list of entries, with its own count, comes before the
    // vector data.
    if (first >= 8) {
      if (!image.Has(at, 4)) return fail("its vector entry list runs past the end of the file");
      const int32_t n = image.I32(at);
      at += 4;
      if (n < 0 || !image.Has(at, uint64_t(n) * 4))
        return fail("its vector entry list runs past the end of the file");
      entries.assign(size_t(n), nullptr);
      for (int32_t i = 0; i < n; ++i, at += 4) {
        const uint32_t off = image.U32(at);
        if (off == 0) continue;
        if (!image.Has(off, sizeof(TexturePageEntry)))
          return fail("a vector fill's texture-page entry lies outside the file");
        entries[size_t(i)] = reinterpret_cast<TexturePageEntry*>(image.data + off);
      }
    }
    vectorFromGameFile = true;
    const char* why = nullptr;
    if (!LoadVector(image.data + at, image.length - at, xOrigin, yOrigin, &why)) {
      entries.clear();
      frameCount = 0;
      return fail(why);
    }
  } else if (kind == kSpriteSkeleton) {
    const char* why = nullptr;
    if (!SkeletonSprite_LoadForSprite(this, image, at, spriteName, &why)) return fail(why);
    // A skeleton has no fixed list of frames, so the count is the largest 32-bit value and frame
    // numbers pass the range tests. Code that sizes arrays by frameCount must rule this kind out
    // first, as CreateMask and CollisionMask do.
    frameCount = 2147483647;
  } else {
    return fail("its kind is unknown");
  }
  if (g_NewerRuntime && nineSliceOffset) {
    // The record is ten words: four edges, the enabled flag and five tile modes.
    if (!image.Has(nineSliceOffset, 40)) return fail("its nine-slice record lies outside the file");
    auto* ns = new CNineSliceData;
    ns->left = image.I32(nineSliceOffset);
    ns->top = image.I32(nineSliceOffset + 4);
    ns->right = image.I32(nineSliceOffset + 8);
    ns->bottom = image.I32(nineSliceOffset + 12);
    ns->enabled = image.U32(nineSliceOffset + 16) != 0;
    for (int i = 0; i < 5; ++i)
      ns->tileModes[i] = image.I32(nineSliceOffset + 20 + uint32_t(i) * 4);
    ns->changed = true;
    SetNineSlice(ns);
  }
  if (g_NewerRuntime && sequenceOffset) {
    if (!image.Has(sequenceOffset, 8)) return fail("its sequence record lies outside the file");
    // With no Read hook installed the sequence is skipped and the sprite still loads. When one is
    // read, its origin replaces the one from the element.
    if (g_SpriteSequenceHooks.Read) {
      const char* fault = nullptr;
      int32_t x = 0, y = 0;
      sequence = g_SpriteSequenceHooks.Read(sequenceOffset, image, &fault, &x, &y);
      if (!sequence) return fail(fault ? fault : "its sequence record is damaged");
      xOrigin = x;
      yOrigin = y;
    }
  }
  return true;
}

// Expands the file's one-bit masks to a byte per pixel, once, until FreeMasks clears masksBuilt.
// The argument is unused.
void CSprite::UnpackMasks(int32_t) {
  if (masksBuilt || packedMaskCount == 0 || !packedMasks) return;
  const int32_t rowBytes = (width + 7) / 8;
  masks.resize(size_t(packedMaskCount));
  const uint8_t* p = packedMasks;
  for (int32_t m = 0; m < packedMaskCount; ++m) {
    SpriteMask& mask = masks[size_t(m)];
    mask.size = width * height;
    mask.data = static_cast<uint8_t*>(KV_ALLOC_ZERO(mask.size));
    for (int32_t y = 0; y < height; ++y, p += rowBytes)
      for (int32_t x = 0; x < width; ++x) mask.data[y * width + x] = (p[x / 8] >> (7 - x % 8)) & 1;
  }
  // One mask per frame means separate masks; with any other count, MaskFor wraps the frame number
  // over the masks there are.
  separateMasks = packedMaskCount == frameCount;
  masksBuilt = true;
}

// ---- Files ----------------------------------------------------------------------------

uint8_t* Sprite_ReadFile(const char* fileName, int32_t* size) {
  if (LoadSave_SaveFileExists(fileName)) return LoadSave_ReadSaveFile(fileName, size);
  if (LoadSave_BundleFileExists(fileName)) return LoadSave_ReadBundleFile(fileName, size);
  return nullptr;
}

bool CSprite::LoadFromFile(const char* fileName, int32_t frames, bool isPrecise,
                           bool removeBackground, bool smoothEdges, bool, int32_t xo, int32_t yo,
                           bool keepAlpha) {
  if (!fileName) return false;
  // A ".json" name is a skeleton when its JSON and atlas files load; otherwise the
  // file is treated as an image.
  const size_t length = std::strlen(fileName);
  if (length >= 5 && strcasecmp(fileName + length - 5, ".json") == 0 &&
      SkeletonSprite_LoadFileForSprite(this, fileName))
    return true;
  int32_t size = 0;
  uint8_t* data = Sprite_ReadFile(fileName, &size);
  if (!data) return false;
  const bool ok = LoadFromData(data, uint32_t(size), frames, isPrecise, removeBackground,
                               smoothEdges, xo, yo, keepAlpha);
  KV_FREE(data);
  return ok;
}

// Chooses the decoder by the data's leading bytes, not by file name. If a JPEG or GIF signature
// matches but decoding fails, the data still goes on to the PNG reader, which has the last word.
bool CSprite::LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool isPrecise,
                           bool removeBackground, bool smoothEdges, int32_t xo, int32_t yo,
                           bool keepAlpha) {
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF &&
      LoadFromJPEG(data, size, frames, isPrecise, removeBackground, smoothEdges, xo, yo, keepAlpha))
    return true;
  if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0 &&
      LoadFromGIF(data, size, frames, isPrecise, removeBackground, smoothEdges, xo, yo, keepAlpha))
    return true;
  return LoadFromPNG(data, size, frames, isPrecise, removeBackground, smoothEdges, xo, yo,
                     keepAlpha);
}

// The sprite is not touched until the pixels are decoded, so on failure LoadFromData can still try
// the next decoder. The JPEG and PNG loaders follow the same pattern.
bool CSprite::LoadFromGIF(const uint8_t* data, uint32_t size, int32_t frames, bool p, bool rb,
                          bool sm, int32_t xo, int32_t yo, bool ka) {
  int32_t w = 0, h = 0;
  uint8_t* px = GIF_DecodeFromMemory(data, size, &w, &h);
  if (!px) return false;
  const bool ok = LoadFromPixels(px, w, h, frames, p, rb, sm, xo, yo, ka);
  KV_FREE(px);
  return ok;
}

bool CSprite::LoadFromJPEG(const uint8_t* data, uint32_t size, int32_t frames, bool p, bool rb,
                           bool sm, int32_t xo, int32_t yo, bool ka) {
  int32_t w = 0, h = 0;
  uint8_t* px = JPEG_DecodeFromMemory(data, size, &w, &h);
  if (!px) return false;
  const bool ok = LoadFromPixels(px, w, h, frames, p, rb, sm, xo, yo, ka);
  KV_FREE(px);
  return ok;
}

bool CSprite::LoadFromPNG(const uint8_t* data, uint32_t size, int32_t frames, bool p, bool rb,
                          bool sm, int32_t xo, int32_t yo, bool ka) {
  int32_t w = -1, h = -1;
  uint8_t* px = ReadPNG(data, size, &w, &h, false);
  if (!px) return false;
  const bool ok = LoadFromPixels(px, w, h, frames, p, rb, sm, xo, yo, ka);
  // ReadPNG's buffer is given back through its own release function, not KV_FREE as in the other
  // two loaders.
  ReadPNG_FreeState(px);
  return ok;
}

// LoadStrip clears the sprite, so name and index are saved around it and the other settings are
// applied only afterwards. They must be in place before the rebuild, which reads bboxMode and
// precise. The loader is deleted here, the image it hands out by LoadStrip.
bool CSprite::LoadFromPixels(const uint8_t* rgba, int32_t w, int32_t h, int32_t frames,
                             bool isPrecise, bool removeBackground, bool smoothEdges, int32_t xo,
                             int32_t yo, bool keepAlpha) {
  IBitmapLoader* loader = BitmapLoader_Create(rgba, w, h);
  const char* keepName = name;
  const int32_t keepIndex = index;
  LoadStrip(loader, removeBackground, smoothEdges, frames, keepAlpha);
  delete loader;
  name = keepName;
  index = keepIndex;
  precise = isPrecise;
  xOrigin = xo;
  yOrigin = yo;
  bboxMode = 0;
  preload = true;
  RebuildAfterFrameChange();
  return true;
}

// Cuts one image into equal frames side by side. Leaves the sprite cleared, with no frames, when
// there is no image or the strip is refused. Textures and masks are left to the caller.
void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smoothEdges,
                        int32_t frames, bool keepAlpha) {
  IBitmap* image = loader ? loader->GetFrame(0) : nullptr;
  Clear();
  transparent = removeBackground;
  smooth = smoothEdges;
  if (!image) {
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // A frame count below 1 is taken as a single frame.
  const int32_t count = frames < 1 ? 1 : frames;
  // A strip cut into more frames than it has columns has only empty frames, as many as the
  // script asks for, each costing a bitmap, a texture and a mask: refused like an image that
  // cannot be read.
  if (count > 1 && count > image->GetWidth()) {
    delete image;
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // Division drops the remainder: an image 100 wide cut into 3 frames gives 33 columns each, and
  // the last column is unused.
  const int32_t fw = image->GetWidth() / count, fh = image->GetHeight();
  // Background removal and smoothing run on the whole strip before it is cut, and keepAlpha
  // switches both off.
  CBitmap32 strip(image, keepAlpha ? false : removeBackground, keepAlpha ? false : smoothEdges,
                  keepAlpha);
  delete image;
  width = std::max(1, fw);
  height = std::max(1, fh);
  frameCount = count;
  for (int32_t i = 0; i < count; ++i) {
    auto* f = new CBitmap32;
    f->CreatePart(strip, i * fw, 0, fw, fh);
    bitmaps.push_back(f);
  }
}

// Wraps the frame number over the masks, so a single mask serves every frame. The remainder of a
// negative number is negative in C++, hence the correction: frame -1 of 4 masks gives 3. Null
// means the sprite has no unpacked masks.
const SpriteMask* CSprite::MaskFor(int32_t frame) const {
  if (masks.empty()) return nullptr;
  int32_t m = frame % int32_t(masks.size());
  if (m < 0) m += int32_t(masks.size());
  return &masks[size_t(m)];
}
