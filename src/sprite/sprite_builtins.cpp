// The sprite built-ins and the start-up wiring of the sprite table into the loader, the
// renderer, the instance code and the shutdown order.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "assets/tags.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "gfx/d3d_textures.h"
#include "gfx/gfx_hooks.h"
#include "gfx/pixel_readback.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "run/bbox.h"
#include "run/frame_hooks.h"
#include "run/instance_variables.h"
#include "run/misc_builtins.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/bitmap.h"
#include "sprite/nineslice.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

using Args = RValue*;

// Looks an argument up in the sprite table. A null result means there is no such sprite, so
// callers test it before touching any field.
CSprite* Arg(Args a, int i) {
  return Sprite_Data(VXGetInt32(a, i));
}

// Writes a console line and nothing more. The caller still has to set its own result and return.
void NotFound(int32_t index) {
  DebugConsole->Output("Sprite id %d not found\n", index);
}

void F_SpriteExists(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = Sprite_Exists(VXGetInt32(a, 0)) ? 1.0 : 0.0;
}

void F_SpriteGetName(RValue& r, CInstance*, CInstance*, int, Args a) {
  RValue_SetString(&r, Sprite_GetName(VXGetInt32(a, 0)));
}

// The field is a template argument, so one body yields a separate plain function for each field,
// which is what Function_Add needs. A missing sprite gives -1 without a console line. That is also
// a possible field value: after sprite_set_offset with x = -1, sprite_get_xoffset answers -1 for a
// sprite that exists.
template <int32_t CSprite::*Field>
void F_Getter(RValue& r, CInstance*, CInstance*, int, Args a) {
  CSprite* s = Arg(a, 0);
  r = s ? double(s->*Field) : -1.0;
}

// The speed a sprite plays at: its sequence's where it has one, else its own.
void SpriteBuiltins_PlaySpeed(const CSprite* s, float* speed, int32_t* type) {
  *speed = s->playbackSpeed;
  *type = s->playbackSpeedType;
  // Both outputs already hold the sprite's own values at this point, so the sequence's speed
  // replaces them.
  if (s->sequence) Call(g_SpriteSequenceHooks.GetSpeed, s->sequence, speed, type);
}

void F_SpriteGetSpeed(RValue& r, CInstance*, CInstance*, int, Args a) {
  CSprite* s = Arg(a, 0);
  if (!s) {
    NotFound(VXGetInt32(a, 0));
    r = -1.0;
    return;
  }
  // Left unset because SpriteBuiltins_PlaySpeed stores both values before it does anything else.
  float speed;
  int32_t type;
  SpriteBuiltins_PlaySpeed(s, &speed, &type);
  r = double(speed);
}

void F_SpriteGetSpeedType(RValue& r, CInstance*, CInstance*, int, Args a) {
  CSprite* s = Arg(a, 0);
  if (!s) {
    NotFound(VXGetInt32(a, 0));
    r = -1.0;
    return;
  }
  float speed;
  int32_t type;
  SpriteBuiltins_PlaySpeed(s, &speed, &type);
  r = double(type);
}

// The result is -1 on success as well as for a missing sprite; the console line is what tells the
// two apart.
void F_SpriteSetSpeed(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* s = Arg(a, 0);
  if (!s) {
    NotFound(VXGetInt32(a, 0));
    return;
  }
  // The sprite's own fields are stored even where a sequence exists, because SpriteSpeed further
  // down reads these fields directly.
  s->playbackSpeed = VXGetFloat(a, 1);
  s->playbackSpeedType = VXGetInt32(a, 2);
  // The getters prefer the sequence's speed, so the new values must reach it too, or
  // sprite_get_speed would go on answering the old one.
  if (s->sequence)
    Call(g_SpriteSequenceHooks.SetSpeed, s->sequence, s->playbackSpeed, s->playbackSpeedType);
}

void F_SpriteSetOffset(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  // The index is kept, and not just the pointer, because marking the instances below goes by
  // index.
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  if (!s) return;
  s->xOrigin = VXGetInt32(a, 1);
  s->yOrigin = VXGetInt32(a, 2);
  // ComputeRadius takes no arguments and works from the sprite's fields, so the new origin has to
  // be stored before this call.
  s->ComputeRadius();
  // BBoxFacts hands the origin to the bounding box code, so boxes worked out with the old origin
  // are stale from here on.
  Resource_MarkSpriteInstancesDirty(i);
}

void F_SpriteSetBBox(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  if (!s) return;
  // The script's order is the same as SetBoundingBox's: left, top, right, bottom.
  s->SetBoundingBox(VXGetInt32(a, 1), VXGetInt32(a, 2), VXGetInt32(a, 3), VXGetInt32(a, 4));
  Resource_MarkSpriteInstancesDirty(i);
}

void F_SpriteSetBBoxMode(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  if (!s) return;
  s->SetBoundingBoxMode(VXGetInt32(a, 1));
  // Marked after the mode is set, so a box recomputed from now on sees the sprite's new state.
  Resource_MarkSpriteInstancesDirty(i);
}

// Registered under three names that take two or three arguments. It reads none of them, so one
// body fits all three.
void F_Zero(RValue& r, CInstance*, CInstance*, int, Args) {
  r = 0.0;
}

// A flag is true for anything above zero: 0.25 counts as true, while 0 and -1 count as false.
// There is no rounding to a whole number first.
bool Flag(Args a, int i) {
  return VXGetReal(a, i) > 0;
}

// Answers what Sprite_Add returns, or -1 for an argument count that is not accepted.
void F_SpriteAdd(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  r = -1.0;
  if (argc != 6 && argc != 8) return;
  const char* name = VXGetString(a, 0);
  // Only the two forms exist: any other count would read arguments that were not passed.
  if (argc == 6) {
    // The short form lacks the flags that the long form takes as arguments 2 and 5, and passes
    // false for both. Its own flags 2 and 3 therefore fill the places of the long form's 3 and 4,
    // and its origin is read from 4 and 5 instead of 6 and 7.
    r = double(Sprite_Add(name, VXGetInt32(a, 1), false, Flag(a, 2), Flag(a, 3), false,
                          VXGetInt32(a, 4), VXGetInt32(a, 5)));
  } else if (argc == 8) {
    r = double(Sprite_Add(name, VXGetInt32(a, 1), Flag(a, 2), Flag(a, 3), Flag(a, 4), Flag(a, 5),
                          VXGetInt32(a, 6), VXGetInt32(a, 7)));
  }
}

// Has three answers: -1 for a wrong argument count or a missing sprite, 0 when Sprite_Replace
// fails, and 1 when it succeeds.
void F_SpriteReplace(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  r = -1.0;
  if (argc != 7 && argc != 9) return;
  const int32_t i = VXGetInt32(a, 0);
  if (!Sprite_Exists(i)) return;
  if (argc == 7) {
    // The two flags this form lacks are passed as true here, whereas sprite_add's short form
    // passes false. The two built-ins can't share their defaults.
    r = Sprite_Replace(i, VXGetString(a, 1), VXGetInt32(a, 2), true, Flag(a, 3), Flag(a, 4), true,
                       VXGetInt32(a, 5), VXGetInt32(a, 6))
            ? 1.0
            : 0.0;
  } else if (argc == 9) {
    r = Sprite_Replace(i, VXGetString(a, 1), VXGetInt32(a, 2), Flag(a, 3), Flag(a, 4), Flag(a, 5),
                       Flag(a, 6), VXGetInt32(a, 7), VXGetInt32(a, 8))
            ? 1.0
            : 0.0;
  }
}

// Stops an operation that needs bitmap sprites on both sides; both pointers must be non-null.
// Vector kinds are tested before skeletal ones, and the destination before the source within each.
// A skeletal destination with a vector source is therefore reported as a vector source. The
// longest text, with "sprite_assign" as op, is under 100 characters and fits the buffer; snprintf
// would cut a longer one short.
void CheckKinds(CSprite* d, CSprite* s, const char* op) {
  char text[160];
  if (d->kind == kSpriteVector) {
    std::snprintf(text, sizeof text,
                  "%s: not supported for vector sprites - destination sprite is a vector sprite",
                  op);
    VM_ThrowErrorText(text);
  }
  if (s->kind == kSpriteVector) {
    std::snprintf(text, sizeof text,
                  "%s: not supported for vector sprites - source sprite is a vector sprite", op);
    VM_ThrowErrorText(text);
  }
  if (d->kind == kSpriteSkeleton) {
    std::snprintf(
        text, sizeof text,
        "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        op);
    VM_ThrowErrorText(text);
  }
  if (s->kind == kSpriteSkeleton) {
    std::snprintf(
        text, sizeof text,
        "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", op);
    VM_ThrowErrorText(text);
  }
}

// A missing sprite quietly gives -1, while a vector or skeletal one raises a script error.
// Otherwise the answer is the value from Sprite_Duplicate.
void F_SpriteDuplicate(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* s = Arg(a, 0);
  if (!s) return;
  if (s->kind == kSpriteVector)
    VM_ThrowErrorText("sprite_duplicate: not supported for vector sprites");
  if (s->kind == kSpriteSkeleton)
    VM_ThrowErrorText("sprite_duplicate: not supported for skeleton based sprites");
  r = double(Sprite_Duplicate(VXGetInt32(a, 0)));
}

void F_SpriteAssign(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* d = Arg(a, 0);
  CSprite* s = Arg(a, 1);
  // CheckKinds reads through both pointers next, so a missing sprite has to leave the function
  // here.
  if (!d || !s) VM_ThrowErrorText("Cannot assign to or from non-existing sprite");
  CheckKinds(d, s, "sprite_assign");
  // Failure is told by the error alone: the result is -1 after a successful assign as well.
  if (!Sprite_Assign(VXGetInt32(a, 0), VXGetInt32(a, 1)))
    VM_ThrowErrorText("Error assigning a sprite.");
}

void F_SpriteMerge(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* d = Arg(a, 0);
  CSprite* s = Arg(a, 1);
  // CheckKinds can't take null, so kinds are compared just when both sprites exist. The missing
  // case is thrown by the next line.
  if (d && s) CheckKinds(d, s, "sprite_merge");
  if (!d || !s) VM_ThrowErrorText("Cannot merge to or from non-existing sprite");
  d->Merge(s);
  // A merge can change the frame count, which InstanceFacts and BBoxFacts both hand out. It is the
  // destination that changes, so its instances are the ones marked.
  Resource_MarkSpriteInstancesDirty(VXGetInt32(a, 0));
}

// Tells a missing sprite (-1) from a deletion that Sprite_Delete refused (0) and one that was done
// (1).
void F_SpriteDelete(RValue& r, CInstance*, CInstance*, int, Args a) {
  const int32_t i = VXGetInt32(a, 0);
  r = Sprite_Exists(i) ? (Sprite_Delete(i) ? 1.0 : 0.0) : -1.0;
}

void F_SpriteSetAlphaFromSprite(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* d = Arg(a, 0);
  CSprite* s = Arg(a, 1);
  if (!d || !s) return;
  // The test is for anything other than a bitmap sprite, so skeletal sprites are turned away here
  // too, for either argument.
  if (d->kind != kSpriteBitmap)
    VM_ThrowErrorText(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
        "vector sprite");
  if (s->kind != kSpriteBitmap)
    VM_ThrowErrorText(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
        "transparency from is a vector sprite");
  d->SetAlphaFromSprite(s);
}

void F_SpriteCollisionMask(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  // A sprite without frames has nothing to build a mask from, so it is left untouched, its precise
  // flag included.
  if (!s || s->frameCount < 1) return;
  if (s->kind != kSpriteBitmap)
    VM_ThrowErrorText("sprite_collision_mask: not supported for vector sprites");
  // Set whatever mask kind is asked for in argument 7. BBoxFacts passes this flag on to the
  // instance code.
  s->precise = true;
  const int32_t rect[4] = {VXGetInt32(a, 3), VXGetInt32(a, 4), VXGetInt32(a, 5), VXGetInt32(a, 6)};
  // The tolerance is moved into the top byte of a 32-bit value: 1 becomes 0x01000000 and 255
  // becomes 0xFF000000. Only the low eight bits survive the shift, so 256 ends up as 0. The cast
  // to unsigned comes first so that values of 128 and more don't shift into a sign bit.
  s->CollisionMask(VXGetReal(a, 1) > 0, VXGetInt32(a, 2), rect, VXGetInt32(a, 7),
                   uint32_t(VXGetInt32(a, 8)) << 24);
  Resource_MarkSpriteInstancesDirty(i);
}

void F_SpriteAddFromSurface(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  r = -1.0;
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  if (!s) return;
  if (s->kind != kSpriteBitmap)
    VM_ThrowErrorText("sprite_add_from_surface: not supported with vector sprites");
  // A sprite whose pixels lie only on texture pages has no bitmaps of its own to add a frame to.
  if (s->bitmaps.empty())
    VM_ThrowErrorText(
        "sprite_add_from_surface() requires the destination sprite to have been duplicated");
  // The grabbed bitmap belongs to this function. The kind and bitmap checks come before it, so
  // nothing is held when they throw.
  TBitmap* grab = Surface_GrabBitmap(VXGetInt32(a, 1), VXGetInt32(a, 2), VXGetInt32(a, 3),
                                     VXGetInt32(a, 4), VXGetInt32(a, 5));
  if (!grab) return;
  // The six-argument form of the older format has no flags: nothing is removed or smoothed.
  const bool rb = argc >= 8 && Flag(a, 6);
  // The last argument is keepAlpha, the opposite of removing the background. The surface's own
  // alpha is therefore kept exactly when no background is taken out.
  s->AddFromSurface(grab, rb, argc >= 8 && Flag(a, 7), !rb);
  // Freed as soon as the call returns, so AddFromSurface must take what it needs from the bitmap
  // and not keep the pointer.
  delete grab;
  Resource_MarkSpriteInstancesDirty(i);
}

void F_SpriteCreateFromSurface(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  r = -1.0;
  // The nine- and eleven-argument forms; no sprite is made for any other count.
  if (argc != 9 && argc != 11) return;
  const int32_t i = Sprite_New();
  // The index is answered before the pixels are grabbed. If the grab fails, the script still
  // receives the index of the sprite as Sprite_New left it.
  r = double(i);
  TBitmap* grab = Surface_GrabBitmap(VXGetInt32(a, 0), VXGetInt32(a, 1), VXGetInt32(a, 2),
                                     VXGetInt32(a, 3), VXGetInt32(a, 4));
  if (!grab) return;
  CSprite* s = Sprite_Data(i);
  if (argc == 11) {
    // The long form passes precise, transparent, smooth and preload from arguments 5 to 8, and
    // keeps the surface's alpha whatever the transparent flag says.
    s->CreateFromSurface(grab, Flag(a, 5), Flag(a, 6), Flag(a, 7), Flag(a, 8), VXGetInt32(a, 9),
                         VXGetInt32(a, 10), true);
  } else {
    // The short form has no precise or preload flag and fixes them at true and false. As in
    // sprite_add_from_surface, removing the background and keeping the alpha exclude each other.
    const bool rb = Flag(a, 5);
    s->CreateFromSurface(grab, true, rb, Flag(a, 6), false, VXGetInt32(a, 7), VXGetInt32(a, 8),
                         !rb);
  }
  delete grab;
}

// Packs the bitmap into one tight block for the PNG writer and leaves the bitmap to its caller.
// Each row is fetched by its own pointer, so padding between the rows doesn't matter. With w = 3,
// row 2 lands at byte 2 * 3 * 4 = 24. The bitmap must have four bytes per pixel, as those from
// GetFrameBitmap do.
bool SaveBitmap(TBitmap* bitmap, const char* fileName) {
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->GetScanLine(y, &row, &stride);
    std::memcpy(px.data() + size_t(y) * size_t(w) * 4, row, size_t(w) * 4);
  }
  return write_png_file(fileName, px.data(), w, h);
}

// The result stays -1 even when the file is written.
void F_SpriteSave(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* s = Arg(a, 0);
  if (!s) return;
  if (s->kind != kSpriteBitmap) VM_ThrowErrorText("sprite_save: not supported for vector sprites");
  // The return value isn't needed: if no bitmaps can be made, the missing frame bitmap below
  // reports it.
  if (s->bitmaps.empty()) s->CreateBitmapsFromTexturePages();
  // The frame wraps both ways: with 4 frames, 5 saves frame 1 and -1 saves frame 3. WrapFrame
  // answers 0 for a sprite without frames, so the count is tested separately.
  TBitmap* b = s->frameCount > 0 ? s->GetFrameBitmap(s->WrapFrame(VXGetInt32(a, 1))) : nullptr;
  if (!b) {
    DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  SaveBitmap(b, VXGetString(a, 2));
  // GetFrameBitmap makes a new bitmap on each call, so it has to be freed here.
  delete b;
}

void F_SpriteSaveStrip(RValue& r, CInstance*, CInstance*, int, Args a) {
  r = -1.0;
  CSprite* s = Arg(a, 0);
  if (!s) return;
  if (s->kind != kSpriteBitmap)
    VM_ThrowErrorText("sprite_save_strip: not supported for vector sprites");
  if (s->frameCount < 1) return;
  if (s->bitmaps.empty()) s->CreateBitmapsFromTexturePages();
  const int32_t w = s->width, h = s->height, n = s->frameCount;
  // Starts out as 0xFF000000 in each pixel. A frame bitmap smaller than the sprite leaves that
  // value in the part of its cell it doesn't cover.
  std::vector<uint32_t> strip(size_t(w) * size_t(n) * size_t(h), 0xFF000000u);
  for (int32_t k = 0; k < n; ++k) {
    // Borrowed from the sprite, unlike the bitmap in sprite_save, so it must not be deleted.
    CBitmap32* f = k < int32_t(s->bitmaps.size()) ? s->bitmaps[size_t(k)] : nullptr;
    // One missing frame gives up the whole strip. The file is written after the loop, so no
    // partial strip appears on disk.
    if (!f || !f->IsValid()) {
      DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // Frames sit side by side, so a strip row is w * n pixels long and frame k starts k * w pixels
    // into it. With w = 16 and n = 3, pixel (2, 1) of frame 2 goes to 1 * 48 + 2 * 16 + 2 = 82.
    // Testing both sizes keeps a larger frame bitmap from spilling into the next cell.
    for (int32_t y = 0; y < h && y < f->GetHeight(); ++y)
      for (int32_t x = 0; x < w && x < f->GetWidth(); ++x)
        strip[size_t(y) * size_t(w * n) + size_t(k * w + x)] = f->At(x, y);
  }
  write_png_file(VXGetString(a, 1), reinterpret_cast<const uint8_t*>(strip.data()), w * n, h);
}

// Shared by the single and list built-ins: kFlush drops the sprite's textures from the device,
// otherwise they are loaded ahead of use. The outputs are written just for vector and skeletal
// sprites, so the caller must set them first. A missing sprite is reported but leaves them alone,
// which lets a list carry on past it.
template <bool kFlush>
void TreatSprite(int32_t i, const char* prefix, int32_t* result, bool* stop) {
  CSprite* s = Sprite_Data(i);
  if (!s) {
    DebugConsole->Output("%s: Sprite id %d not found\n", prefix, i);
    return;
  }
  if (s->kind == kSpriteVector) {
    DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", prefix, i);
    *result = -1;
    *stop = true;
    return;
  }
  if (s->kind == kSpriteSkeleton) {
    // The pages of the skeleton's atlas are its textures; the answer stays -1 and a list
    // ends here.
    *result = -1;
    *stop = true;
    if (!s->skeleton) {
      DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", prefix, i);
      return;
    }
    // A page whose texture isn't valid is reported and skipped, and the remaining pages are still
    // handled.
    for (int32_t page = 0; page < s->skeleton->GetAtlasPageCount(); ++page) {
      const int32_t id = s->skeleton->GetAtlasPageTexture(page);
      if (!GR_Texture_Exists(id)) {
        DebugConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", prefix,
                             i);
        continue;
      }
      if (!kFlush) {
        // Prefetching goes by texture id, while flushing needs the D3D texture behind it. Where
        // there is none, there is nothing to flush.
        GR_Texture_Prefetch(id);
      } else if (D3DTexture* t = GR_Texture_GetD3DTexture(id)) {
        GR_D3D_FlushTexture(t);
      }
    }
    return;
  }
  for (int32_t f = 0; f < s->frameCount; ++f) {
    // A sprite with entries takes the id from the frame's texture page; otherwise the frame has a
    // texture of its own. Frames past the end of either list give -1 and are skipped. Frames that
    // share a page handle the same id again.
    const int32_t id = s->HasEntries()
                           ? (s->EntryAt(f) ? s->EntryAt(f)->texturePage : -1)
                           : (f < int32_t(s->textures.size()) ? s->textures[size_t(f)] : -1);
    if (id < 0) continue;
    if (kFlush) {
      // The record stays: the next draw uploads the texture again.
      if (D3DTexture* t = GR_Texture_GetD3DTexture(id)) GR_D3D_FlushTexture(t);
    } else {
      GR_Texture_Prefetch(id);
    }
  }
}

template <bool kFlush>
void F_SpriteFlushOrPrefetch(RValue& r, CInstance*, CInstance*, int, Args a) {
  // Vertices already batched may still use the textures about to be dropped, so they are drawn
  // first.
  if (kFlush) GR_VertexBuilder_Flush();
  const int32_t i = VXGetInt32(a, 0);
  int32_t result = 0;
  bool stop = false;
  // A missing sprite answers 0 here, the same as success, so the console line is the only sign of
  // it. A vector or skeletal sprite answers -1.
  if (!Sprite_Exists(i)) {
    DebugConsole->Output(kFlush ? "sprite_flush: Sprite id %d not found\n"
                                : "sprite_prefetch: Sprite id %d not found\n",
                         i);
    r = 0.0;
    return;
  }
  TreatSprite<kFlush>(i, kFlush ? "sprite_flush" : "sprite_prefetch", &result, &stop);
  r = double(result);
}

template <bool kFlush>
void F_SpriteFlushOrPrefetchMulti(RValue& r, CInstance*, CInstance*, int, Args a) {
  const char* prefix = kFlush ? "sprite_flush_multi" : "sprite_prefetch_multi";
  // Stands for a parameter that is no array or an empty one. From there on the answer comes from
  // result, which starts at 0.
  r = -1.0;
  if (kFlush) GR_VertexBuilder_Flush();
  if (a[0].kind != KIND_ARRAY || !a[0].arr) {
    DebugConsole->Output("%s: parameter should be array of sprite indices\n", prefix);
    return;
  }
  const int32_t n = Array_Length(a[0].arr);
  if (n < 1) {
    DebugConsole->Output("%s: array parameter invalid\n", prefix);
    return;
  }
  int32_t result = 0;
  bool stop = false;
  // Stops after the first vector or skeletal sprite. For a list of bitmap, vector, bitmap, the
  // first is handled, the second sets -1 and the third is never reached. A missing id in the
  // middle doesn't stop the loop.
  for (int32_t k = 0; k < n && !stop; ++k) {
    // An entry that isn't there is looked up as index -1.
    const RValue* e = Array_Entry(a[0].arr, k);
    TreatSprite<kFlush>(e ? RValue_ToInt32(e) : -1, prefix, &result, &stop);
  }
  r = double(result);
}

// Fills in the value by hand: pointer, flags and kind must all be set for it to read as an object.
RValue& ObjectResult(RValue& r, VXObjectBase* o) {
  r.obj = o;
  r.flags = 0;
  r.kind = KIND_OBJECT;
  return r;
}

void F_SpriteGetNineSlice(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  if (argc != 1)
    VM_ThrowErrorText(
        "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  if (!s) {
    NotFound(i);
    r = -1.0;
    return;
  }
  // Asking for the nine-slice creates one and attaches it if the sprite has none. The script then
  // holds the sprite's own object, and a second call answers the same one.
  if (!s->nineSlice) s->SetNineSlice(new CNineSliceData);
  ObjectResult(r, s->nineSlice);
}

// The new object belongs to no sprite until the script passes it to sprite_set_nineslice.
void F_SpriteNineSliceCreate(RValue& r, CInstance*, CInstance*, int, Args) {
  ObjectResult(r, new CNineSliceData);
}

void F_SpriteSetNineSlice(RValue& r, CInstance*, CInstance*, int argc, Args a) {
  r = -1.0;
  if (argc != 2)
    VM_ThrowErrorText(
        "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
  const int32_t i = VXGetInt32(a, 0);
  CSprite* s = Sprite_Data(i);
  if (!s) {
    NotFound(i);
    return;
  }
  const RValue& v = a[1];
  // The object's own kind is tested before the cast, because a script can pass any sort of object
  // here and a static_cast wouldn't notice.
  if (v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_NINESLICE) {
    s->SetNineSlice(static_cast<CNineSliceData*>(v.obj));
  } else if (v.Kind() != KIND_OBJECT && RValue_ToReal(&v) == -1.0) {
    // A plain -1 takes the nine-slice away. Anything else, including an object of another kind, is
    // reported below and leaves the sprite as it was.
    s->SetNineSlice(nullptr);
  } else {
    DebugConsole->Output(
        "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice "
        "object\n");
  }
}

// Reads the game's format number and g_NewerRuntime, so both must be set before this runs. The
// functions whose argument counts differ between formats get one registration each, and their
// bodies choose the form by argc.
void RegisterSpriteFunctions() {
  // Files of the older format (700) take the longer argument lists of these built-ins and
  // have no sprite_save_strip.
  const bool older = g_GameHeader.formatNumber < 800;
  Function_Add("sprite_exists", F_SpriteExists, 1);
  Function_Add("sprite_get_name", F_SpriteGetName, 1);
  // A second name for the same function.
  Function_Add("sprite_name", F_SpriteGetName, 1);
  Function_Add("sprite_get_number", F_Getter<&CSprite::frameCount>, 1);
  Function_Add("sprite_get_width", F_Getter<&CSprite::width>, 1);
  Function_Add("sprite_get_height", F_Getter<&CSprite::height>, 1);
  Function_Add("sprite_get_xoffset", F_Getter<&CSprite::xOrigin>, 1);
  Function_Add("sprite_get_yoffset", F_Getter<&CSprite::yOrigin>, 1);
  Function_Add("sprite_get_bbox_mode", F_Getter<&CSprite::bboxMode>, 1);
  Function_Add("sprite_get_bbox_left", F_Getter<&CSprite::bboxLeft>, 1);
  Function_Add("sprite_get_bbox_right", F_Getter<&CSprite::bboxRight>, 1);
  Function_Add("sprite_get_bbox_top", F_Getter<&CSprite::bboxTop>, 1);
  Function_Add("sprite_get_bbox_bottom", F_Getter<&CSprite::bboxBottom>, 1);
  if (g_NewerRuntime) {
    Function_Add("sprite_get_speed", F_SpriteGetSpeed, 1);
    Function_Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1);
    Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3);
  }
  Function_Add("sprite_set_offset", F_SpriteSetOffset, 3);
  Function_Add("sprite_set_bbox", F_SpriteSetBBox, 5);
  Function_Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2);
  Function_Add("sprite_get_tpe", F_Zero, 2);
  Function_Add("sprite_set_cache_size", F_Zero, 2);
  Function_Add("sprite_set_cache_size_ext", F_Zero, 3);
  Function_Add("sprite_add", F_SpriteAdd, older ? 8 : 6);
  Function_Add("sprite_replace", F_SpriteReplace, older ? 9 : 7);
  Function_Add("sprite_duplicate", F_SpriteDuplicate, 1);
  Function_Add("sprite_assign", F_SpriteAssign, 2);
  Function_Add("sprite_merge", F_SpriteMerge, 2);
  Function_Add("sprite_delete", F_SpriteDelete, 1);
  Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2);
  Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9);
  Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, older ? 6 : 8);
  Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, older ? 11 : 9);
  Function_Add("sprite_save", F_SpriteSave, 3);
  if (!older) Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2);
  Function_Add("sprite_flush", F_SpriteFlushOrPrefetch<true>, 1);
  Function_Add("sprite_prefetch", F_SpriteFlushOrPrefetch<false>, 1);
  Function_Add("sprite_flush_multi", F_SpriteFlushOrPrefetchMulti<true>, 1);
  Function_Add("sprite_prefetch_multi", F_SpriteFlushOrPrefetchMulti<false>, 1);
  Function_Add("sprite_get_nineslice", F_SpriteGetNineSlice, 1);
  Function_Add("sprite_nineslice_create", F_SpriteNineSliceCreate, 0);
  Function_Add("sprite_set_nineslice", F_SpriteSetNineSlice, 2);
}

// ---- Hooks for the instance code ---------------------------------------------------------

bool BBoxFacts(int32_t sprite, BBoxSpriteFacts* out) {
  // On false the output is untouched, so the caller must check the answer first. The values below
  // are given by position and have to follow the member order of BBoxSpriteFacts.
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  *out = BBoxSpriteFacts{s->bboxLeft, s->bboxTop,    s->bboxRight, s->bboxBottom,      s->xOrigin,
                         s->yOrigin,  s->frameCount, s->precise,   s->rotatedRectangle};
  return true;
}

// The last value tells the instance code whether the sprite is skeletal. As in BBoxFacts, nothing
// is written for a missing sprite.
bool InstanceFacts(int32_t sprite, InstanceSpriteFacts* out) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  *out = InstanceSpriteFacts{s->width,   s->height,     s->xOrigin,
                             s->yOrigin, s->frameCount, s->kind == kSpriteSkeleton};
  return true;
}

// Copies the box in the left, top, right, bottom order that the precise tests expect. It is taken
// as it stands and not recomputed, so it must be up to date before a test is asked for.
void InstanceBox(const CInstance* i, int32_t box[4]) {
  box[0] = i->bbox_left;
  box[1] = i->bbox_top;
  box[2] = i->bbox_right;
  box[3] = i->bbox_bottom;
}

// The precise tests work on whole pixels, so instance positions are rounded before they go in.
int32_t RoundPos(float v) {
  return Double_RoundInt32(v);
}

// A missing sprite never collides. The frame goes through a saturating conversion because a plain
// cast of an image_index outside the int32 range would be undefined.
bool PrecisePoint(CInstance* i, int32_t sprite, int32_t px, int32_t py) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  int32_t box[4];
  InstanceBox(i, box);
  return s->PreciseCollisionPoint(Double_SaturateInt32(i->image_index), box, RoundPos(i->x),
                                  RoundPos(i->y), i->image_xscale, i->image_yscale, i->image_angle,
                                  px, py);
}

bool PreciseRectangle(CInstance* i, int32_t sprite, const int32_t rect[4]) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  int32_t box[4];
  InstanceBox(i, box);
  return s->PreciseCollisionRectangle(Double_SaturateInt32(i->image_index), box, RoundPos(i->x),
                                      RoundPos(i->y), i->image_xscale, i->image_yscale,
                                      i->image_angle, rect);
}

bool PreciseEllipse(CInstance* i, int32_t sprite, const int32_t rect[4]) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  int32_t box[4];
  InstanceBox(i, box);
  return s->PreciseCollisionEllipse(Double_SaturateInt32(i->image_index), box, RoundPos(i->x),
                                    RoundPos(i->y), i->image_xscale, i->image_yscale,
                                    i->image_angle, rect);
}

bool PreciseLine(CInstance* i, int32_t sprite, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  int32_t box[4];
  InstanceBox(i, box);
  return s->PreciseCollisionLine(Double_SaturateInt32(i->image_index), box, RoundPos(i->x),
                                 RoundPos(i->y), i->image_xscale, i->image_yscale, i->image_angle,
                                 xa, ya, xb, yb);
}

// The first instance's sprite runs the test and gets the second as the other side. Each box,
// position, scale and angle must stay with its own sprite, and both sprites must exist.
bool PreciseInstances(CInstance* a, int32_t sa, CInstance* b, int32_t sb) {
  CSprite* s = Sprite_Data(sa);
  CSprite* o = Sprite_Data(sb);
  if (!s || !o) return false;
  int32_t ba[4], bb[4];
  InstanceBox(a, ba);
  InstanceBox(b, bb);
  return s->PreciseCollisionSprite(
      Double_SaturateInt32(a->image_index), ba, RoundPos(a->x), RoundPos(a->y), a->image_xscale,
      a->image_yscale, a->image_angle, o, Double_SaturateInt32(b->image_index), bb, RoundPos(b->x),
      RoundPos(b->y), b->image_xscale, b->image_yscale, b->image_angle);
}

bool SpriteSpeed(int32_t sprite, float* speed, int* kind) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return false;
  *speed = s->playbackSpeed;
  *kind = s->playbackSpeedType;
  return true;
}

// Answers 0 for a missing sprite, so callers that divide by the count must test for it.
int32_t SpriteFrameCount(int32_t sprite) {
  CSprite* s = Sprite_Data(sprite);
  return s ? s->frameCount : 0;
}

// Answers null for an index that isn't in use, so a caller can tell that case from a name.
const char* SpriteNameOrNull(int32_t index) {
  return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
}

}  // namespace

// Connects the sprite code to the other modules by function pointer. The functions in the unnamed
// namespace can't be called by name from outside, so these hooks are how they are reached. It has
// to run before the game file's chunks are read, or the sprite chunk would find no reader.
void SpriteTable_Register() {
  GameData_RegisterChunkReader(ChunkTag("SPRT"), Sprite_Load);
  Fill(g_GameDataHooks.InitAssetTable[kAssetSprites], Sprite_Init);
  Fill(g_GfxHooks.Sprite_InitTextures, Sprite_InitTextures);
  Fill(g_AssetHooks.SpriteFind, Sprite_Find);
  Fill(g_AssetHooks.SpriteName, SpriteNameOrNull);
  // Handed over and not run here, because the registration depends on the format number in the
  // game header.
  Fill(g_ResourceFamilyHooks.Sprites, RegisterSpriteFunctions);
  Fill(g_ResourceCountHooks.sprites, Sprite_CountUsed);
  Fill(g_RunnerFreeSteps.Sprites, Sprite_FreeAll);
  Fill(g_InstanceSpriteHooks.facts, InstanceFacts);
  Fill(g_BBoxHooks.spriteFacts, BBoxFacts);
  Fill(g_BBoxHooks.precisePoint, PrecisePoint);
  Fill(g_BBoxHooks.preciseRectangle, PreciseRectangle);
  Fill(g_BBoxHooks.preciseInstances, PreciseInstances);
  Fill(g_BBoxHooks.preciseLine, PreciseLine);
  Fill(g_BBoxHooks.preciseEllipse, PreciseEllipse);
  Fill(g_PassHooks.SpriteExists, Sprite_Exists);
  Fill(g_FrameHooks.SpriteSpeed, SpriteSpeed);
  Fill(g_FrameHooks.SpriteFrameCount, SpriteFrameCount);
}
