// Surfaces: render-target textures the game draws into, and the application surface.
#include "gfx/surfaces.h"

#include <cstring>

#include "core/console.h"
#include "core/hash.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/matrices.h"
#include "gfx/pixel_readback.h"
#include "gfx/quad_drawing.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "run/runner_state.h"
#include "sprite/bitmap.h"
#include "vm/runtime_error.h"

// Keeps a table of surfaces by integer id, each record holding the id and size of a render-target
// texture, and a stack that remembers what a change of drawing target replaced. Setting slot 0
// adds a stack entry with the viewport, view and all four target slots; setting slots 1 to 3 adds
// none, and the pop of the entry then on top undoes it. Batched vertices are flushed before a
// target changes, since they belong to the old one. The drawing functions look up the record and
// pass its texture on, while the application surface's size is also mirrored in g_RunnerGlobals.
uint8_t g_SurfaceCullingOff = 0;
SurfaceViewHooks g_SurfaceViewHooks;
ApplicationSurfaceResize g_ApplicationSurfaceResize;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// What setting a target in slot 0 replaced.
struct SurfaceStackEntry {
  IntRect viewport;
  float view[5];  // x, y, width, height, angle
  Matrix44 viewMatrix, projection;
  // The two matrices hold meaningful data only while this is true; entries are reused, so they may
  // otherwise be left over from an earlier push.
  bool cameraSaved;
  uint8_t cullingOff;
  // The surface ids in all four slots before the push, -1 for an unused one. Pop compares them
  // with the current slots to find changes made since.
  int32_t targets[4];
  // Whether this entry raised the render-target level; its reset lowers it exactly then,
  // so that the levels and the entries never drift apart.
  bool pushedLevel;
};

Hash<SurfaceRecord>* g_Table = nullptr;
// Grows with each new surface and is not reset by Surface_FreeAll, so a freed id is not handed out
// again: after 0 and 1 are made and 1 is freed, the next new surface is 2.
int32_t g_NextId = 0;
// The ids being drawn into now; g_Stack holds only the ones they replaced.
int32_t g_Targets[4] = {-1, -1, -1, -1};
SurfaceStackEntry g_Stack[kSurfaceStackCapacity];
// Entries 0 to g_Depth - 1 are live and the top one is g_Depth - 1.
int32_t g_Depth = 0;

// Makes the table on first use. Queries test g_Table beforehand, so asking about a surface does
// not create it.
Hash<SurfaceRecord>& Table() {
  if (!g_Table) g_Table = new Hash<SurfaceRecord>(128);
  return *g_Table;
}

// Returns a reference, so assigning through it writes the runner's global.
int32_t& AppSurfaceId() {
  return g_RunnerGlobals.applicationSurface;
}

void SetAppSurfaceSize(int32_t width, int32_t height) {
  g_RunnerGlobals.applicationSurfaceWidth = width;
  g_RunnerGlobals.applicationSurfaceHeight = height;
}

// Since -1 marks an unused slot, an id of -1 matches as soon as one slot is free.
bool IsCurrentTarget(int32_t id) {
  for (int32_t t : g_Targets)
    if (t == id) return true;
  return false;
}

// Tests GetActiveCamera as well as CameraActive, because Surface_PushTarget calls it without a
// check of its own when this answers true.
bool CameraCase() {
  return g_NewerRuntime && g_SurfaceViewHooks.CameraActive && g_SurfaceViewHooks.GetActiveCamera &&
         g_SurfaceViewHooks.CameraActive();
}

// The pointer is fetched before the table entry goes, as the record could not be found afterwards;
// pointers from Surface_Get are invalid after this.
void RemoveRecord(int32_t id) {
  SurfaceRecord* r = Table().Find(id);
  Table().Delete(id);
  delete r;
}

// Frees the render-target texture of a record, unbinding it from every level first: the
// device layer refuses to free a texture that is still a drawing target.
void FreeTexture(SurfaceRecord* r) {
  if (r->texture < 0) return;
  if (D3DTexture* t = GR_Texture_GetD3DTexture(r->texture)) GR_D3D_UnbindTargetTexture(t);
  GR_Texture_Free(r->texture);
  r->texture = -1;
}

// Pops the entry that made the surface a target; a surface still named by a slot after
// that (slots 1 to 3 set over the screen) leaves the slot unused, its binding gone with
// its texture.
void LeaveTargets(int32_t id) {
  // The pop comes first so that the saved viewport, view and slots return while the texture still
  // exists; the loop below then clears whatever still names the surface.
  if (IsCurrentTarget(id) && g_Depth > 0) Surface_PopTarget();
  for (int32_t& t : g_Targets)
    if (t == id) t = -1;
}

// Binds the slot's saved target again (slots 1 to 3 changed without a level of their own).
void RebindSlot(int slot, int32_t id) {
  D3DTexture* t = id >= 0 ? Surface_GetD3DTexture(id) : nullptr;
  GR_D3D_SetRenderTarget(slot, t);
}

}  // namespace

// ---- Table and queries ----------------------------------------------------------------

int32_t Surface_Create(int width, int height, int32_t id) {
  SurfaceRecord* r = nullptr;
  if (id < 0) {
    // Starts at the counter and steps over ids already in the table.
    id = g_NextId;
    while (Table().Find(id)) ++id;
    r = new SurfaceRecord();
    r->id = id;
    g_NextId = id + 1;
    Table().Insert(id, r);
  } else {
    r = Table().Find(id);
    if (!r) return -1;
    // The old texture goes before the new one is made, so a failure below cannot fall back to it
    // and the record is removed instead.
    FreeTexture(r);
  }
  // A size below 1 makes no texture and fails as a failed creation does.
  const int32_t texture =
      width > 0 && height > 0 ? GR_Texture_CreateRenderTarget(width, height, true) : -1;
  if (texture < 0) {
    // A size of 1 by 1 rather than 0 is kept for an application surface that has no texture.
    if (id == AppSurfaceId()) SetAppSurfaceSize(1, 1);
    RemoveRecord(id);
    return -1;
  }
  r->texture = texture;
  r->width = width;
  r->height = height;
  // Takes effect only if the global already names this id; for a new surface whose id is stored
  // there after this call, the size is not recorded here.
  if (id == AppSurfaceId()) SetAppSurfaceSize(width, height);
  return id;
}

void Surface_Free(int32_t id, bool force) {
  if (!force && id == AppSurfaceId()) return;
  // Batched vertices may still draw with this surface's texture or into it, so they must go out
  // before it is freed.
  GR_VertexBuilder_Flush();
  SurfaceRecord* r = Table().Find(id);
  if (r) {
    LeaveTargets(id);
    FreeTexture(r);
  }
  RemoveRecord(id);
}

void Surface_FreeAll() {
  if (!g_Table) return;
  // The walk leaves the table entries in place so that stepping to the next node stays valid; the
  // records are deleted together by Clear.
  for (auto* n = Table().First(); n; n = Table().Next(n)) {
    SurfaceRecord* r = n->value;
    LeaveTargets(r->id);
    FreeTexture(r);
  }
  Table().Clear(Hash<SurfaceRecord>::kDeleteValues);
  AppSurfaceId() = kApplicationSurfaceNone;
}

bool Surface_Resize(int32_t id, int width, int height) {
  // Checks the saved entries too, because a later pop would bind the surface again and expects it
  // unchanged.
  if (Surface_IsOnTargetStack(id))
    VM_ThrowErrorText(
        "Surface in use via surface_set_target(). It can not be resized until it has been "
        "removed from the surface stack.");
  // Clearing keeps the record, which Surface_Create needs to find in order to remake the texture
  // under the same id. If that fails, the record is gone and the id is no longer valid.
  if (!Surface_ClearTexture(id)) return false;
  return Surface_Create(width, height, id) >= 0;
}

bool Surface_Exists(int32_t id) {
  return g_Table && Table().Find(id) != nullptr;
}

SurfaceRecord* Surface_Get(int32_t id) {
  return g_Table ? Table().Find(id) : nullptr;
}

int32_t Surface_GetWidth(int32_t id) {
  // Answers from the mirrored size without looking up a record, so it works even while the
  // application surface has none.
  if (id == AppSurfaceId()) return g_RunnerGlobals.applicationSurfaceWidth;
  SurfaceRecord* r = Surface_Get(id);
  return r ? r->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (id == AppSurfaceId()) return g_RunnerGlobals.applicationSurfaceHeight;
  SurfaceRecord* r = Surface_Get(id);
  return r ? r->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
  SurfaceRecord* r = Surface_Get(id);
  return r ? r->texture : -1;
}

D3DTexture* Surface_GetD3DTexture(int32_t id) {
  SurfaceRecord* r = Surface_Get(id);
  return r && r->texture >= 0 ? GR_Texture_GetD3DTexture(r->texture) : nullptr;
}

// Both places are needed: after setting 5 and then 6 over the screen, the entries hold -1 and 5 in
// slot 0, and only g_Targets holds 6.
bool Surface_IsOnTargetStack(int32_t id) {
  for (int i = 0; i < g_Depth; ++i)
    for (int32_t t : g_Stack[i].targets)
      if (t == id) return true;
  return IsCurrentTarget(id);
}

bool Surface_ClearTexture(int32_t id) {
  GR_VertexBuilder_Flush();
  SurfaceRecord* r = Surface_Get(id);
  if (!r) return false;
  LeaveTargets(id);
  FreeTexture(r);
  r->width = 0;
  r->height = 0;
  if (id == AppSurfaceId()) SetAppSurfaceSize(1, 1);
  return true;
}

int32_t Surface_GetTarget() {
  return g_Targets[0];
}

int32_t Surface_GetTargetExt(int slot) {
  return slot >= 0 && slot <= 3 ? g_Targets[slot] : -1;
}

int32_t Surface_Count() {
  return g_Table ? Table().count : 0;
}

Hash<SurfaceRecord>* Surface_Table() {
  return g_Table;
}

int32_t Surface_StackDepth() {
  return g_Depth;
}

// ---- Target stack ---------------------------------------------------------------------

bool Surface_PushTarget(int slot, int32_t id) {
  if (slot < 0 || slot > 3) return false;
  // Setting the same surface again changes nothing on the device, so it needs neither a ready
  // device nor a flush.
  if (id != g_Targets[slot]) {
    if (!g_DeviceReady) return false;
    GR_VertexBuilder_Flush();
  }
  SurfaceRecord* r = Surface_Get(id);
  if (!r) VM_ThrowErrorText("Trying to set a surface target that does not exist.");
  D3DTexture* texture = Surface_GetD3DTexture(id);
  if (!texture) return false;
  if (g_Depth >= kSurfaceStackCapacity)
    VM_ThrowErrorText(
        "Surface stack is full - ensure surface_reset_target() is called for each "
        "surface_set_target().");

  // No entry is made here. With 5 in slot 0 and 7 then set in slot 1, the entry made for 5 still
  // has -1 for slot 1, and its pop brings that back.
  if (slot != 0) {
    if (id == g_Targets[slot]) return true;
    g_Targets[slot] = id;
    return GR_D3D_SetRenderTarget(slot, texture);
  }

  SurfaceStackEntry& e = g_Stack[g_Depth];
  e.viewport = g_DeviceViewport;
  e.cameraSaved = CameraCase();
  if (e.cameraSaved) {
    g_SurfaceViewHooks.GetActiveCamera(e.view, &e.viewMatrix, &e.projection);
  } else {
    e.view[0] = g_ViewRect.x;
    e.view[1] = g_ViewRect.y;
    e.view[2] = g_ViewRect.width;
    e.view[3] = g_ViewRect.height;
    e.view[4] = g_ViewRect.angle;
  }
  e.cullingOff = g_SurfaceCullingOff;
  // Must be copied before slot 0 is overwritten below, as these are the ids the pop returns to.
  std::memcpy(e.targets, g_Targets, sizeof g_Targets);
  // Stays false until the level has really been raised, so a failed raise does not leave an entry
  // whose pop would lower a level it never added.
  e.pushedLevel = false;
  ++g_Depth;

  if (id == g_Targets[0]) return true;
  if (!GR_D3D_PushRenderTargets())
    VM_ThrowErrorText(
        "surface stack is full - ensure surface_reset_target() is called for each "
        "surface_set_target().");
  e.pushedLevel = true;
  GR_D3D_SetRenderTarget(0, texture);
  // Drawing on the new target starts with a viewport and view covering exactly its size, with the
  // origin at 0, 0 and no rotation.
  GR_SetViewport(0, 0, r->width, r->height);
  if (g_NewerRuntime && g_SurfaceViewHooks.SetupViewWithDefaultCamera)
    g_SurfaceViewHooks.SetupViewWithDefaultCamera(0, 0, float(r->width), float(r->height), 0);
  else
    GR_SetViewProjection(0, 0, float(r->width), float(r->height), 0);
  g_Targets[0] = id;
  GR_MarkViewBoundsDirty();
  return true;
}

bool Surface_PopTarget() {
  if (g_Depth == 0)
    VM_ThrowErrorText(
        "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
  SurfaceStackEntry& e = g_Stack[g_Depth - 1];
  bool slotsDiffer = false;
  for (int slot = 3; slot >= 0; --slot)
    if (g_Targets[slot] != e.targets[slot]) slotsDiffer = true;
  // False when the same surface was set again and no slot was touched; the pop is then bookkeeping
  // only, apart from the GUI case below.
  const bool changed = e.pushedLevel || slotsDiffer;
  if (changed) {
    // Returns before anything is modified, so the entry stays on the stack and the pop can be
    // tried again.
    if (!g_DeviceReady) return false;
    GR_VertexBuilder_Flush();
    if (e.pushedLevel) {
      // Slots 1 to 3 are not bound one by one here; lowering the level is relied on to bring their
      // bindings back along with slot 0.
      GR_D3D_PopRenderTargets();
    } else {
      // Slots 1 to 3 were changed on this level: bind what they held before.
      for (int slot = 1; slot < 4; ++slot)
        if (g_Targets[slot] != e.targets[slot]) RebindSlot(slot, e.targets[slot]);
    }
  }
  --g_Depth;
  std::memcpy(g_Targets, e.targets, sizeof g_Targets);
  // Restored even when no target changed, so a culling switch made after the push ends with it.
  g_SurfaceCullingOff = e.cullingOff;

  // Tests the depth after the decrement: on returning to the bottom during the GUI stage, the GUI
  // view is set up in place of the saved viewport and view.
  if (g_SurfaceViewHooks.DrawingGUI && g_SurfaceViewHooks.DrawingGUI() && g_Depth == 0) {
    Call(g_SurfaceViewHooks.SetupGUIView);
    if (changed) GR_MarkViewBoundsDirty();
    return true;
  }
  // A push that changed no target did not touch the viewport or view either, so whatever is set
  // now is kept.
  if (!changed) return true;

  GR_SetViewport(e.viewport.x, e.viewport.y, e.viewport.width, e.viewport.height);
  if (g_NewerRuntime && g_SurfaceViewHooks.SetupView) {
    g_SurfaceViewHooks.SetupView(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
    // The camera is asked again because it may have become inactive since the push. The matrices
    // are restored after SetupView so that the saved ones stand over what it sets from the
    // rectangle.
    if (e.cameraSaved && g_SurfaceViewHooks.CameraActive && g_SurfaceViewHooks.CameraActive() &&
        g_SurfaceViewHooks.RestoreActiveCamera)
      g_SurfaceViewHooks.RestoreActiveCamera(e.viewMatrix, e.projection);
  } else {
    GR_SetViewProjection(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
  }
  GR_MarkViewBoundsDirty();
  return true;
}

// ---- Drawing with a surface -----------------------------------------------------------

void Surface_DrawSimple(int32_t id, float x, float y) {
  if (SurfaceRecord* r = Surface_Get(id)) GR_Texture_DrawSimple(r->texture, x, y);
}

void Surface_Draw(int32_t id, float x, float y, float xscale, float yscale, float angle,
                  uint32_t colour, float alpha) {
  // The angle arrives in degrees and is passed on in radians: 90 becomes about 1.5708.
  if (SurfaceRecord* r = Surface_Get(id))
    GR_Texture_Draw(r->texture, 0, 0, x, y, xscale, yscale, angle * kDegreesToRadians, colour,
                    alpha);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x,
                         float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha) {
  if (SurfaceRecord* r = Surface_Get(id))
    GR_Texture_DrawGeneral(r->texture, left, top, width, height, x, y, xscale, yscale,
                           angle * kDegreesToRadians, c1, c2, c3, c4, alpha);
}

void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                           float alpha) {
  SurfaceRecord* r = Surface_Get(id);
  // Written as !(width > 0) so that NaN is refused along with zero and negatives. The record's
  // size is 0 after Surface_ClearTexture and would otherwise be a divisor below.
  if (!r || !(width > 0) || !(height > 0) || r->width < 1 || r->height < 1) return;
  // A width of 320 on a surface 128 wide gives a scale of 2.5.
  const float xscale = width / float(r->width), yscale = height / float(r->height);
  GR_Texture_Draw(r->texture, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileX,
                       bool tileY, float regionLeft, float regionTop, float regionWidth,
                       float regionHeight, uint32_t colour, float alpha) {
  if (SurfaceRecord* r = Surface_Get(id))
    GR_Texture_DrawTiled(r->texture, 0, 0, x, y, xscale, yscale, tileX, tileY, regionLeft,
                         regionTop, regionWidth, regionHeight, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, uint32_t colour, float alpha) {
  SurfaceRecord* r = Surface_Get(id);
  // Unlike the other drawing functions, which skip an unknown id silently, this one raises an
  // error.
  if (!r) {
    VM_ThrowErrorText("Trying to use non-existing surface.");
  }
  return GR_Texture_DrawPart(r->texture, left, top, width, height, x, y, xscale, yscale, 0, colour,
                             alpha);
}

// ---- Reading back ---------------------------------------------------------------------

TBitmap* Surface_GrabBitmap(int32_t id, int x, int y, int width, int height) {
  if (width < 1 || height < 1 || !g_DeviceReady) return nullptr;
  D3DTexture* texture = Surface_GetD3DTexture(id);
  if (!texture) return nullptr;
  // Drawing still waiting in the batch must reach the surface first, or the pixels read would lack
  // it.
  GR_VertexBuilder_Flush();
  // The sums are 64-bit so that a large x plus the width cannot overflow. This only logs; the grab
  // goes on.
  if (x < 0 || y < 0 || x + int64_t(width) > texture->width ||
      y + int64_t(height) > texture->height)
    DebugConsole->Output(
        "Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
        width, height);
  // The read-back clips and leaves the part outside the surface zero.
  uint8_t* block = GR_D3D_ReadTexturePixels(texture, x, y, width, height);
  // True when the region misses the surface entirely. On one 64 wide, x = 64 misses while x = 63
  // still overlaps, and x = -16 with width 16 ends at 0 and misses.
  const bool outside = x >= texture->width || y >= texture->height || x + int64_t(width) <= 0 ||
                       y + int64_t(height) <= 0;
  // A region wholly outside gets a zeroed block in place of the missing read-back, within the same
  // size limit. A null block for an overlapping region counts as a failed read and gives no
  // bitmap.
  if (!block && outside && int64_t(width) * height * 4 <= kReadBackMaxBytes)
    block = static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(width) * size_t(height) * 4));
  if (!block) return nullptr;
  TBitmap* bitmap = new TBitmap();
  bitmap->SetPixelFormat(kBitmap32Bit);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  const size_t row = size_t(width) * 4;
  // Copied row by row because the block is tightly packed at width * 4 bytes, while the bitmap
  // decides where each of its scan lines begins.
  for (int r = 0; r < height; ++r) {
    uint8_t* dest = nullptr;
    int32_t stride = 0;
    if (!bitmap->GetScanLine(r, &dest, &stride) || !dest) break;
    std::memcpy(dest, block + row * size_t(r), row);
  }
  bitmap->ReleaseScanLine();
  // The block is released here whether it came from the read-back or the zeroed allocation; the
  // bitmap passes to the caller.
  KV_FREE(block);
  return bitmap;
}
