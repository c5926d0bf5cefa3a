// Room frame drawing: the application surface, the draw stages and the views.
#include "room/frame_draw.h"

#include <cmath>
#include <cstring>

#include "assets/event_lists.h"
#include "assets/game_header.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/frame.h"
#include "gfx/gfx_hooks.h"
#include "gfx/matrices.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/state_manager.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_batch.h"
#include "gfx/view_mapping_hooks.h"
#include "room/camera.h"
#include "room/layer_draw.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/event_dispatch.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/main_loop.h"
#include "run/pass_standard.h"
#include "run/runner_state.h"
#include "sprite/sprite.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

FrameDrawState g_FrameDraw;

namespace {

// Masking with all three flags and comparing with the visible one tests everything at once: an
// instance must be visible and neither destroyed nor deactivated.
constexpr uint32_t kDrawableMask =
    kInstanceFlagVisible | kInstanceFlagDestroyed | kInstanceFlagDeactivated;

bool Drawable(const CInstance* i) {
  return (i->instanceFlags & kDrawableMask) == kInstanceFlagVisible;
}

uint32_t WindowColour() {
  return Ask(g_GfxHooks.WindowColour, 0xFF000000u);
}

CRoom* Room() {
  return g_RunRoom;
}

// A room with no layer set, or with an empty one, is drawn the older way, from its instance list
// and its tiles.
bool RoomHasLayers(CRoom* room) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  return set && set->count > 0;
}

// Replacing the area makes any bounds worked out from the old one stale, so both steps belong
// together.
void SetArea(const int32_t area[4]) {
  std::memcpy(g_FrameDraw.viewArea, area, sizeof g_FrameDraw.viewArea);
  GR_MarkViewBoundsDirty();
}

// ---- The view camera cache ----

struct CachedView {
  CCamera* holder = nullptr;  // a camera of our own that keeps the matrices
  int32_t lastUse = 0;
};
CachedView g_ViewCache[16];

// The tolerance is absolute. From 128 upwards neighbouring floats lie further apart than this, so
// larger values match only when they are equal.
bool Near(float a, float b) {
  return std::fabs(a - b) <= 0.00001f;
}

// Sets an orthographic camera to the given view. When one of the 16 entries holds the same
// rectangle and angle, its matrices are copied; otherwise they are rebuilt and the result is
// stored for later.
void SetUpThroughCache(CCamera* camera, float x, float y, float w, float h, float angle) {
  for (CachedView& c : g_ViewCache) {
    CCamera* k = c.holder;
    if (k && Near(k->GetViewHeight(), h) && Near(k->GetViewWidth(), w) && Near(k->GetViewX(), x) &&
        Near(k->GetViewY(), y) && Near(k->GetViewAngle(), angle)) {
      // Marks the entry as used in this frame, which keeps it from being the next one replaced.
      c.lastUse = g_FrameDraw.frameCounter;
      camera->CopyViewFrom(*k);
      camera->Apply();
      return;
    }
  }
  // All five values must be in place before RebuildOrtho, which is given the centre worked out
  // from them.
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(w);
  camera->SetViewHeight(h);
  camera->SetViewAngle(angle);
  camera->RebuildOrtho(camera->GetViewX() + camera->GetViewWidth() * 0.5f,
                       camera->GetViewY() + camera->GetViewHeight() * 0.5f);
  camera->Apply();
  // The least recently used entry (the first of equal ones) takes the copy; entries not
  // used yet count as last used at 0.
  CachedView* oldest = &g_ViewCache[0];
  for (CachedView& c : g_ViewCache)
    if ((c.holder ? c.lastUse : 0) < (oldest->holder ? oldest->lastUse : 0)) oldest = &c;
  // An entry gets its camera the first time it is needed and then keeps it, so there are at most
  // 16. They belong to this cache, not to g_CameraManager, and FrameDraw_Reset deletes them.
  if (!oldest->holder) oldest->holder = new CCamera();
  oldest->holder->CopyViewFrom(*camera);
  oldest->lastUse = g_FrameDraw.frameCounter;
}

void SetViewport(float x, float y, float w, float h) {
  GR_SetViewport(int32_t(x), int32_t(y), int32_t(w), int32_t(h));
}

void ActivateDefaultCamera() {
  g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}

// The one instance that handles the stage when it is the only one in the whole room.
CInstance* SingleDrawer(int type, int sub, bool* anyone) {
  *anyone = false;
  const int32_t count = ObjectLists_Count(type, sub);
  const int32_t* objects = ObjectLists_Objects(type, sub);
  CInstance* single = nullptr;
  // Looks at the first instance of each object that handles the event. `anyone` needs one that is
  // not destroyed, while a single drawer also needs the list to hold one object with one instance.
  for (int32_t k = 0; k < count; ++k) {
    CObject* o = Object_FindByIndex(objects[k]);
    if (!o || !o->instances.first || !o->instances.first->item) continue;
    CInstance* first = o->instances.first->item;
    if (first->instanceFlags & kInstanceFlagDestroyed) continue;
    *anyone = true;
    if (count == 1 && o->instances.count == 1) single = first;
  }
  return single;
}

// Runs the stage over the layers' instances; `clear` (pre-draw) clears the target with
// the window colour right before the first handler runs.
bool PerformOverLayers(int type, int sub, bool setDepth, bool* clear) {
  // Becomes the answer: whether the clear was really done. The caller must still do a clear that
  // was asked for but found no handler.
  bool cleared = false;
  auto perform = [&](CInstance* inst) {
    if (clear && *clear && !cleared) {
      GR_Draw_Clear(WindowColour());
      cleared = true;
    }
    Event_Perform(inst, inst, type, sub);
  };
  CRoom* room = Room();
  // The shortcut for no drawer or a single one is taken only while no layer script instance
  // exists. RoomLayers_RunLayerScript may create that instance, and from then on every visible
  // layer is walked, so that layer scripts run even where nothing draws.
  if (!RoomLayers_ScriptInstance()) {
    bool anyone = false;
    CInstance* single = SingleDrawer(type, sub, &anyone);
    if (!anyone) return cleared;
    if (single) {
      CLayer* layer = RoomLayers_GetLayerByID(room, single->layer);
      if (!layer || !layer->visible) return cleared;
      // Copied because the scripts and the handler may destroy the layer. Afterwards it is looked
      // up again by ID, and the kept shader number still tells whether a reset is due.
      const int32_t id = layer->id, shader = layer->shader;
      Layer_SetShader(layer);
      RoomLayers_RunLayerScript(id, layer->beginScript, type, sub);
      // Tested after the begin script, which may have hidden or destroyed the instance.
      if (Drawable(single) && single->object && single->object->HasEvent(type, sub)) {
        if (setDepth && (layer = RoomLayers_GetLayerByID(room, id))) DrawLayer_SetLayerDepth(layer);
        perform(single);
      }
      if ((layer = RoomLayers_GetLayerByID(room, id)))
        RoomLayers_RunLayerScript(id, layer->endScript, type, sub);
      if (shader != -1) Shader_Reset();
      return cleared;
    }
  }
  // Works from a copy of the IDs, since handlers may add or remove layers during the walk. An ID
  // that no longer finds a visible layer is skipped.
  for (int32_t id : DrawLayer_SnapshotLayerIds(room)) {
    CLayer* layer = RoomLayers_GetLayerByID(room, id);
    if (!layer || !layer->visible) continue;
    const int32_t shader = layer->shader;
    Layer_SetShader(layer);
    RoomLayers_RunLayerScript(id, layer->beginScript, type, sub);
    if ((layer = RoomLayers_GetLayerByID(room, id))) {
      if (setDepth) DrawLayer_SetLayerDepth(layer);
      // The elements are copied as IDs for the same reason.
      for (int32_t elementId : DrawLayer_SnapshotElementIds(layer)) {
        CLayer* owner = nullptr;
        CLayerElementBase* e = RoomLayers_GetElementByID(room, elementId, &owner);
        // Skips an element that was removed, or moved to another layer, since the copy was taken.
        if (!e || owner != layer) continue;
        // The first element that is not an instance ends this layer's walk; its end script still
        // runs.
        if (e->type != kLayerElementInstance) break;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        if (inst->instanceFlags & kInstanceFlagDeactivated) break;
        if (Drawable(inst) && inst->object && inst->object->HasEvent(type, sub)) perform(inst);
        // The handler may have destroyed the layer. The null left in `layer` then also keeps the
        // end script below from running.
        if (!(layer = RoomLayers_GetLayerByID(room, id))) break;
      }
    }
    if (layer) RoomLayers_RunLayerScript(id, layer->endScript, type, sub);
    if (shader != -1) Shader_Reset();
  }
  return cleared;
}

// Runs one draw event over the whole room, either by layers or by the active list. The area is
// stored even if there is no room.
bool PerformStage(const int32_t area[4], int type, int sub, bool setDepth, bool* clear) {
  SetArea(area);
  CRoom* room = Room();
  if (!room) return false;
  if (!RoomHasLayers(room)) {
    bool cleared = false;
    for (CInstance* inst = room->active.first; inst;) {
      // Read before the event runs, because the handler may take the instance out of the list.
      CInstance* next = inst->roomNext;
      if (Drawable(inst) && inst->object && inst->object->HasEvent(type, sub)) {
        if (clear && *clear && !cleared) {
          GR_Draw_Clear(WindowColour());
          cleared = true;
        }
        Event_Perform(inst, inst, type, sub);
      }
      inst = next;
    }
    return cleared;
  }
  return PerformOverLayers(type, sub, setDepth, clear);
}

// The older format's view follow, on the view record itself.
void FollowView(RoomView* v) {
  CInstance* inst = nullptr;
  constexpr uint32_t kGone = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
  // Values from 100000 up are looked up as instance IDs, and smaller ones from 0 as object
  // indexes, for which the first instance neither destroyed nor deactivated is followed. A
  // negative value follows nothing.
  if (v->object >= 100000) {
    inst = InstanceIdMap_Find(v->object);
    if (inst && (inst->instanceFlags & kGone)) inst = nullptr;
  } else if (v->object >= 0) {
    if (CObject* o = Object_FindByIndex(v->object))
      for (auto* n = o->instances.first; n && !inst; n = n->next)
        if (n->item && !(n->item->instanceFlags & kGone)) inst = n->item;
  }
  if (!inst) return;
  // The step moves this pair in place. Only the position goes back into the view, whose size never
  // changes here.
  float view[2] = {v->viewX, v->viewY};
  Camera_FollowStep(inst, view, v->viewWidth, v->viewHeight, float(v->hborder), float(v->vborder),
                    float(v->hspeed), float(v->vspeed));
  v->viewX = view[0];
  v->viewY = view[1];
}

int32_t RenderWidth() {
  return g_RenderWidth;
}
int32_t RenderHeight() {
  return g_RenderHeight;
}

void DrawCursor() {
  const int32_t sprite = g_RunnerGlobals.cursorSprite;
  CSprite* s = Sprite_Data(sprite);
  // Without a cursor sprite the matrices are left as they were.
  if (!s) return;
  Matrix44 m;
  Matrix_SetIdentity(m);
  // Puts (0, 0) at the top left of the render area. This replaces the view matrix of the GUI, so
  // the GUI's scale and offset do not move the cursor.
  m.m[12] = -float(RenderWidth()) * 0.5f;
  m.m[13] = -float(RenderHeight()) * 0.5f;
  m.m[14] = 16000.0f;
  GR_D3D_SetMatrix(kMatrixView, m);
  int32_t mx = 0, my = 0;
  Call(g_ViewMappingHooks.MousePosition, &mx, &my);
  const uint8_t culling = g_SurfaceCullingOff;
  // Switched off for this one draw and put back after it, so that later draws keep their own
  // setting.
  g_SurfaceCullingOff = 1;
  s->Draw(float(g_CursorImageIndex), float(mx), float(my), 1, 1, 0, 0xFFFFFF, 1);
  g_SurfaceCullingOff = culling;
}

// Step 2 of a frame: keep the application surface as the frame needs it.
void KeepApplicationSurface() {
  RunnerGlobals& g = g_RunnerGlobals;
  if (g_FrameDraw.appSurfaceEnabled) {
    // The surface was not in use last frame, so the stored sizes are those of the render area. The
    // size it should come back with is taken instead.
    if (!g_FrameDraw.appSurfaceInUse) {
      g.applicationSurfaceWidth = g_FrameDraw.restoreWidth;
      g.applicationSurfaceHeight = g_FrameDraw.restoreHeight;
    }
    // Also covers a surface that has been freed since the last frame: it is made again at the
    // remembered size.
    if (g.applicationSurface < 0 || !Surface_Exists(g.applicationSurface)) {
      const int32_t w = g.applicationSurfaceWidth, h = g.applicationSurfaceHeight;
      const int32_t id = Surface_Create(w, h, -1);
      g.applicationSurface = id >= 0 ? id : kApplicationSurfaceNone;
      g_FrameDraw.windowWidth = w;
      g_FrameDraw.windowHeight = h;
      Call(g_ViewMappingHooks.SetRecordedWindowSize, w, h);
    }
    // A requested resize waits until here, at the start of a frame, when the surface is sure to
    // have been looked after and is not yet the target.
    if (g_ApplicationSurfaceResize.pending) {
      g_ApplicationSurfaceResize.pending = false;
      Surface_Resize(g.applicationSurface, g_ApplicationSurfaceResize.width,
                     g_ApplicationSurfaceResize.height);
      g.applicationSurfaceWidth = g_ApplicationSurfaceResize.width;
      g.applicationSurfaceHeight = g_ApplicationSurfaceResize.height;
    }
  } else {
    // With the surface off these sizes still serve as the target size in DrawRoom_UpdateViews and
    // DrawRoom, so they follow the render area.
    g.applicationSurfaceWidth = RenderWidth();
    g.applicationSurfaceHeight = RenderHeight();
    if (Surface_Exists(g.applicationSurface)) {
      Surface_Free(g.applicationSurface, true);
      g.applicationSurface = kApplicationSurfaceNone;
    }
  }
  // The only place where the wish becomes the state in use, apart from a reset. Enabling or
  // disabling the surface during a frame therefore takes effect in the next one.
  g_FrameDraw.appSurfaceInUse = g_FrameDraw.appSurfaceEnabled;
  Call(g_ViewMappingHooks.SetAppSurfaceInUse, g_FrameDraw.appSurfaceInUse);
}

// The part of the room the view just set up shows, as the renderer worked it out.
void ViewAreaFromVisibleRect(int32_t area[4]) {
  area[0] = g_VisibleRect.left;
  area[1] = g_VisibleRect.top;
  area[2] = g_VisibleRect.right;
  area[3] = g_VisibleRect.bottom;
  std::memcpy(g_FrameDraw.viewArea, area, sizeof g_FrameDraw.viewArea);
}

// Draws the room once for each visible view: target and port, then camera, then room, then the
// camera's end script.
void DrawViews(CRoom* room) {
  RunnerGlobals& g = g_RunnerGlobals;
  if (room->clearWindow) GR_Draw_Clear(WindowColour());
  // Kept because handlers may change the scale while a view is drawn. Each view puts these values
  // back for the next one.
  const float sx = g_FrameDraw.portScaleX, sy = g_FrameDraw.portScaleY;
  for (int i = 0; i < kRoomSlots; ++i) {
    g.viewCurrent = i;
    RoomView* v = room->views[i].get();
    if (!v || !v->visible) continue;
    bool onSurface = false;
    if (v->extra != -1 && Surface_Exists(v->extra)) {
      // What is queued so far belongs to the current target and must reach it before the switch.
      GR_VertexBuilder_Flush();
      if (g_NewerRuntime) g_CameraManager.SetActiveCamera(v->camera);
      onSurface = Surface_PushTarget(0, v->extra);
      // A view with a surface of its own fills that surface, and its port and the port scale play
      // no part.
      if (onSurface) GR_SetViewport(0, 0, Surface_GetWidth(v->extra), Surface_GetHeight(v->extra));
    }
    // Also reached when the view's surface could not be set as target. With a scale of 2, a port
    // at x 100 and 320 wide covers 200 to 840.
    if (!onSurface)
      SetViewport(float(v->portX) * sx, float(v->portY) * sy, float(v->portWidth) * sx,
                  float(v->portHeight) * sy);
    if (g_NewerRuntime) {
      g_CameraManager.SetActiveCamera(v->camera);
      if (CCamera* c = g_CameraManager.GetActiveCamera()) {
        c->RunBeginScript();
        // The script may have destroyed it.
        if ((c = g_CameraManager.GetActiveCamera())) c->Apply();
      }
    } else {
      GR_SetViewProjection(v->viewX, v->viewY, v->viewWidth, v->viewHeight, v->angle);
    }
    int32_t area[4];
    // Has to come after the camera or projection is set up, as it reads the visible rectangle that
    // results from it.
    ViewAreaFromVisibleRect(area);
    DrawTheRoom(area);
    if (onSurface) Surface_PopTarget();
    g_FrameDraw.portScaleX = sx;
    g_FrameDraw.portScaleY = sy;
    if (g_NewerRuntime) {
      // Drawing may have made another camera active, so the view's own is chosen again for its end
      // script. Afterwards none is active.
      g_CameraManager.SetActiveCamera(v->camera);
      if (CCamera* c = g_CameraManager.GetActiveCamera()) c->RunEndScript();
      g_CameraManager.SetActiveCamera(-1);
    }
  }
  GR_VertexBuilder_Flush();
}

}  // namespace

// ---- The view set-up -----------------------------------------------------------------

void GR_SetupView(float x, float y, float w, float h, float angle, CCamera* camera) {
  // A missing camera makes the whole call do nothing, which callers with no active camera rely on.
  if (!camera) return;
  if (camera->IsOrthoProjection()) {
    SetUpThroughCache(camera, x, y, w, h, angle);
    return;
  }
  // The perspective camera looks straight at the view's centre from a distance equal to its width.
  // A view of 640 x 480 at (0, 0) puts the eye at (320, 240, -640) and asks for a projection of 1
  // by -0.75. At angle 0 the up vector is (0, 1, 0).
  const float cx = x + w * 0.5f, cy = y + h * 0.5f;
  const float a = -angle * 0.017453292f;
  const float from[3] = {cx, cy, -w}, to[3] = {cx, cy, 0}, up[3] = {std::sin(a), std::cos(a), 0};
  Matrix44 view, projection;
  Matrix_BuildLookAt(view, from, to, up);
  camera->SetViewMat(view);
  Matrix_BuildPerspective(projection, w / w, -(h / w), 1.0f, 32000.0f);
  camera->SetProjMat(projection);
  camera->Apply();
  GR_SetVisibleRect(x, y, w, h, angle);
}

void GR_SetupViewWithDefaultCamera(float x, float y, float w, float h, float angle) {
  // If the default camera has not been created yet, GR_SetupView gets null and sets nothing up.
  GR_SetupView(x, y, w, h, angle, g_CameraManager.GetCamera(g_DefaultCameraId));
  ActivateDefaultCamera();
}

void GR_SetupGUIView() {
  // Sets the viewport and projection for the whole render area. GR_UpdateGUIBounds then supplies
  // the matching view matrix with the GUI's scale and offset.
  GR_SetViewport(0, 0, RenderWidth(), RenderHeight());
  Matrix44 projection;
  Matrix_BuildOrtho(projection, float(RenderWidth()), -float(RenderHeight()), 1.0f, 32000.0f);
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  GR_UpdateGUIBounds();
}

namespace {

// A view bound in whole pixels, saturated: a tiny scale could put it past what an int holds.
int32_t GuiViewCoord(float v) {
  // The limit is the largest float below 2 to the 31st, so the cast at the end always fits.
  // Written as a negated comparison, the test also catches a value that is not a number and gives
  // INT32_MIN for it.
  if (!(v > -2147483520.0f)) return INT32_MIN;
  if (!(v < 2147483520.0f)) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

void GR_UpdateGUIBounds() {
  const RunnerGlobals& g = g_RunnerGlobals;
  float gw, gh;
  // A GUI size counts only when both sides are set. After it come the application surface's size
  // and then the render area's.
  if (g_FrameDraw.guiWidth >= 0 && g_FrameDraw.guiHeight >= 0) {
    gw = float(g_FrameDraw.guiWidth);
    gh = float(g_FrameDraw.guiHeight);
  } else if (g.applicationSurface != kApplicationSurfaceNone) {
    gw = float(Surface_GetWidth(g.applicationSurface));
    gh = float(Surface_GetHeight(g.applicationSurface));
  } else {
    gw = float(RenderWidth());
    gh = float(RenderHeight());
  }
  float rect[4];
  // Uses the rectangle the application surface was really drawn in, or works out the one it would
  // get.
  if (g_FrameDraw.appSurfaceRectKnown) {
    for (int i = 0; i < 4; ++i) rect[i] = float(g_FrameDraw.appSurfaceRect[i]);
  } else {
    DrawRoom_LetterboxRect(RenderWidth(), RenderHeight(), int32_t(gw), int32_t(gh),
                           g_KeepAspectRatio, rect);
  }
  const float aw = rect[2] - rect[0], ah = rect[3] - rect[1];
  const float rw = float(RenderWidth()), rh = float(RenderHeight());
  float sx, sy, ox, oy;
  // Here the scale is used as given and the GUI starts at the top left of the render area, moved
  // by the offsets. An offset of 2147483648 is not added.
  if (g_FrameDraw.guiMaximise) {
    sx = g_FrameDraw.guiScaleX;
    sy = g_FrameDraw.guiScaleY;
    ox = -std::floor(rw * 0.5f);
    oy = -std::floor(rh * 0.5f);
    if (g_FrameDraw.guiOffsetX != 2147483648.0f) ox += g_FrameDraw.guiOffsetX;
    if (g_FrameDraw.guiOffsetY != 2147483648.0f) oy += g_FrameDraw.guiOffsetY;
  } else {
    // Fits the GUI into the centred drawing area. A GUI 320 wide in an area 960 wide has scale 3
    // and an origin at -480.
    sx = aw / gw;
    sy = ah / gh;
    ox = -(aw * 0.5f);
    oy = -(ah * 0.5f);
  }
  // A GUI or drawing area of no size (nothing to draw into yet, e.g. without a window) or
  // a zero scale gives no usable mapping: keep pixels one to one until it has a size.
  if (!std::isfinite(sx) || sx == 0) sx = 1;
  if (!std::isfinite(sy) || sy == 0) sy = 1;
  Matrix44 m;
  Matrix_SetIdentity(m);
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[12] = ox;
  m.m[13] = oy;
  m.m[14] = 16000.0f;
  GR_D3D_SetMatrix(kMatrixView, m);
  Matrix44& inv = g_FrameDraw.guiInverse;
  Matrix_SetIdentity(inv);
  inv.m[0] = 1 / sx;
  inv.m[5] = 1 / sy;
  // Undoes the mapping for positions counted from the top left of the render area. With a render
  // width of 1280 and the numbers above this is -(640 - 480) / 3, about -53.3, so pixel 160, the
  // left edge of the area, comes back as GUI x 0.
  inv.m[12] = -(rw * 0.5f + ox) / sx;
  inv.m[13] = -(rh * 0.5f + oy) / sy;
  inv.m[14] = -1;
  int32_t* a = g_FrameDraw.viewArea;
  // The visible range in GUI units, rounded outwards. It takes in the bars beside the area as
  // well: the same numbers give -54 on the left and 374 on the right.
  a[0] = GuiViewCoord(std::floor((-rw * 0.5f - ox) / sx));
  a[1] = GuiViewCoord(std::floor((-rh * 0.5f - oy) / sy));
  a[2] = GuiViewCoord(std::ceil((rw * 0.5f - ox) / sx));
  a[3] = GuiViewCoord(std::ceil((rh * 0.5f - oy) / sy));
  GR_MarkViewBoundsDirty();
}

// Sizes the render area for the current room: the furthest right and bottom edges of the visible
// ports, or the room's own size when views are off.
void GR_ResizeWindowForRoom() {
  CRoom* room = Room();
  if (!room) return;
  int32_t w = 0, h = 0;
  if (room->viewsEnabled) {
    for (auto& v : room->views)
      if (v && v->visible) {
        // Two ports of 640 side by side, at x 0 and x 640, give a width of 1280.
        w = std::max(w, v->portX + v->portWidth);
        h = std::max(h, v->portY + v->portHeight);
      }
    // Keeps a usable size when no view is visible.
    w = std::max(w, 8);
    h = std::max(h, 8);
  } else {
    w = room->width;
    h = room->height;
  }
  // The limit applies only when the display reports a size; a 0 would otherwise shrink the result
  // to nothing.
  if (GR_Display_GetWidth() > 0) w = std::min(w, GR_Display_GetWidth());
  if (GR_Display_GetHeight() > 0) h = std::min(h, GR_Display_GetHeight());
  // While the application surface is drawn, the room's ports are scaled into it and it is
  // stretched over the window at the end of every frame: a render area sized to the ports
  // would leave the rest of a window that the game made larger undrawn.
  if (g_FrameDraw.appSurfaceEnabled && g_BackBufferWidth > 0 && g_BackBufferHeight > 0) {
    w = g_BackBufferWidth;
    h = g_BackBufferHeight;
  }
  // Compared with the last recorded size, so an unchanged size costs no new set-up.
  if (w != g_FrameDraw.windowWidth || h != g_FrameDraw.windowHeight) GR_SetRenderSize(w, h);
}

void GR_CreateDefaultCamera() {
  g_DefaultCameraId = g_CameraManager.CreateCamera()->GetID();
}

// ---- The stages ---------------------------------------------------------------------

void DrawRoom_PerformEvent(const int32_t area[4], int type, int sub) {
  PerformStage(area, type, sub, true, nullptr);
}

// Answers whether the target was cleared. The clear waits for the first handler, so a room without
// one gets false and the caller still owes the clear.
bool DrawRoom_PerformPreDrawEvent(const int32_t area[4], int type, int sub, bool clearFirst) {
  return PerformStage(area, type, sub, false, &clearFirst);
}

// Runs a layer's begin or end script. An undefined or unset value does nothing, an object is
// called as a method, and anything else is read as a script index, with -1 for none.
void RoomLayers_RunLayerScript(int32_t layerId, const RValue& script, int type, int sub) {
  const uint32_t kind = script.kind & KIND_MASK;
  if (kind == KIND_UNDEFINED || kind == KIND_UNSET) return;
  // Layer scripts run in the middle of other events, so the current event is kept here and put
  // back at the end. Meanwhile the event's object number holds the layer's ID.
  const int32_t savedType = CurrentEventType, savedNumber = CurrentEventNumber,
                savedObject = CurrentEventObject;
  CurrentEventType = type;
  CurrentEventNumber = sub;
  CurrentEventObject = layerId;
  if (kind == KIND_OBJECT) {
    CInstance* self = g_CameraManager.ScriptInstance();
    RValue result;
    RValue method = script;
    VM_CallMethod(self, self, &result, 0, &method, nullptr);
    RValue_Free(&result);
  } else {
    const int64_t index = Double_TruncInt64(RValue_ToReal(&script));
    if (index != -1) {
      RValue result;
      if (g_GameHeader.flags & 0x8000) {
        CInstance* global = GlobalObject_AsSelf();
        Script_Perform(int32_t(index), global, global, 0, &result, nullptr);
      } else {
        // Made on first need, which also turns off the single drawer shortcut in
        // PerformOverLayers. While the script runs, this instance is marked as lying on the layer.
        RoomLayers_EnsureScriptInstance();
        CInstance* self = RoomLayers_ScriptInstance();
        self->instanceFlags |= kInstanceFlagOnLayer;
        self->layer = layerId;
        Script_Perform(int32_t(index), self, self, 0, &result, nullptr);
        // Fetched again because the script may have removed the instance, in which case there is
        // no mark to undo.
        if ((self = RoomLayers_ScriptInstance())) {
          self->layer = -1;
          self->instanceFlags &= ~kInstanceFlagOnLayer;
        }
      }
      RValue_Free(&result);
    }
  }
  CurrentEventType = savedType;
  CurrentEventNumber = savedNumber;
  CurrentEventObject = savedObject;
}

// Moves the following views, records each port and view for mapping positions, and works out how
// ports scale to the target. It needs the application surface's size, so KeepApplicationSurface
// must have run.
void DrawRoom_UpdateViews() {
  CRoom* room = Room();
  if (!room) return;
  RunnerGlobals& g = g_RunnerGlobals;
  if (!room->viewsEnabled) {
    if (g_ViewMappingHooks.Clear)
      for (int i = 0; i < kRoomSlots; ++i) g_ViewMappingHooks.Clear(i);
    // Without views there are no ports to fit, so the scale is 1.
    g_FrameDraw.portScaleX = g_FrameDraw.portScaleY = 1.0f;
    Call(g_ViewMappingHooks.SetPortScale, 1.0f, 1.0f);
    return;
  }
  // All views move before any is recorded below, so the recorded positions are this frame's.
  for (int i = 0; i < kRoomSlots; ++i) {
    RoomView* v = room->views[i].get();
    if (!v || !v->visible) continue;
    if (g_NewerRuntime) {
      g.viewCurrent = i;
      if (v->camera != -1)
        if (CCamera* c = g_CameraManager.GetCamera(v->camera)) c->UpdateFollow();
      g.viewCurrent = 0;
    } else {
      FollowView(v);
    }
  }
  // The box starts inside out, so the first visible port sets all four sides and no visible port
  // leaves its width and height negative.
  float left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int i = 0; i < kRoomSlots; ++i) {
    Call(g_ViewMappingHooks.Clear, i);
    RoomView* v = room->views[i].get();
    if (!v || !v->visible) continue;
    Call(g_ViewMappingHooks.Set, i, float(v->portX), float(v->portY), float(v->portWidth),
         float(v->portHeight), v->viewX, v->viewY, v->viewWidth, v->viewHeight, v->angle, v->extra,
         v->camera);
    left = std::min(left, float(v->portX));
    top = std::min(top, float(v->portY));
    right = std::max(right, float(v->portX + v->portWidth));
    bottom = std::max(bottom, float(v->portY + v->portHeight));
  }
  // With no visible view, or only empty ports, the box has no extent: ports map 1:1.
  const float bw = right - left, bh = bottom - top;
  // Stretches the box of all ports over the target. Ports spanning 1280 on a surface 640 wide are
  // scaled by 0.5.
  g_FrameDraw.portScaleX = bw > 0 ? float(g.applicationSurfaceWidth) / bw : 1.0f;
  g_FrameDraw.portScaleY = bh > 0 ? float(g.applicationSurfaceHeight) / bh : 1.0f;
  Call(g_ViewMappingHooks.SetPortScale, g_FrameDraw.portScaleX, g_FrameDraw.portScaleY);
}

// Writes left, top, right and bottom of the surface fitted into W x H. The full size stands when
// the aspect is not kept or the surface has no size.
void DrawRoom_LetterboxRect(int32_t W, int32_t H, int32_t sw, int32_t sh, bool keepAspect,
                            float out[4]) {
  out[0] = 0;
  out[1] = 0;
  out[2] = float(W);
  out[3] = float(H);
  if (!keepAspect || sw <= 0 || sh <= 0) return;
  const float a = float(sw) / float(sh);
  const float fw = float(W), fh = float(H);
  // The area is taller than the surface's shape: full width with bars above and below. 640 x 480
  // in 800 x 800 becomes 600 high, from 100 to 700.
  if (fh > fw / a) {
    const float fitted = float(sh) / float(sw) * fw;
    out[1] = (fh - fitted) * 0.5f;
    out[3] = out[1] + fitted;
  } else if (fw / a > fh) {
    // The area is wider, so the bars are at the sides. 640 x 480 in 1280 x 720 becomes 960 wide,
    // from 160 to 1120.
    const float fitted = fh * a;
    out[0] = (fw - fitted) * 0.5f;
    out[2] = out[0] + fitted;
  }
}

namespace {

// True when drawing the surface at (x, y) as w x h would put exactly its pixels into the
// screen target, so that a plain copy gives the same result without a pass over every
// pixel: the target is the screen target alone and the surface fills it from the corner at
// its own size, no game shader is set, nothing is blended, alpha tested, fogged, lit or
// stencilled, every channel is written with a solid fill, and the transform puts the
// surface's corners on the target's corners (the viewport and scissor cover it all).
bool DrawsAsAPlainCopy(int32_t id, float x, float y, float w, float h) {
  const RenderTargetLevel& level = g_RenderTargetLevels[g_RenderTargetLevel];
  if (!ScreenRenderTarget || level.colour[0] != ScreenRenderTarget || level.colour[1] ||
      level.colour[2] || level.colour[3])
    return false;
  const int32_t tw = ScreenRenderTarget->width, th = ScreenRenderTarget->height;
  if (x != 0 || y != 0 || w != float(tw) || h != float(th) || Surface_GetWidth(id) != tw ||
      Surface_GetHeight(id) != th)
    return false;
  const IntRect& vp = g_DeviceViewport;
  if (vp.x != 0 || vp.y != 0 || vp.width != tw || vp.height != th) return false;
  // The description the draw would be made with (the state block was flushed into it).
  const StateDescription& d = g_StateDescription;
  if (Shader_GetWanted() || d.blendEnable || d.alphaTestEnable || d.fogEnable || d.lightingEnable ||
      d.stencilEnable || d.depthEnable || (d.colourWriteMask & 15) != 15 || d.fillMode == 1 ||
      d.fillMode == 2)
    return false;
  // Row vectors times the combined matrix: (0, 0) must land on clip (-1, 1) and (w, h) on
  // (1, -1), with w 1 and the depth inside the clip range, to within a thousandth of a
  // pixel.
  const float* m = g_Matrices[kMatrixWorldViewProjection].m;
  // Any of these entries would turn or skew the picture or make it depend on perspective.
  if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0) return false;
  const float z = g_DrawDepth;
  const float cw = z * m[11] + m[15];
  const float x0 = z * m[8] + m[12], y0 = z * m[9] + m[13], cz = z * m[10] + m[14];
  const float x1 = w * m[0] + x0, y1 = h * m[5] + y0;
  // Clip space is 2 wide, so a pixel is 2 / w and a thousandth of one is 0.002 / w.
  const float ex = 0.002f / w, ey = 0.002f / h;
  return std::fabs(cw - 1) < 1e-6f && std::fabs(x0 + 1) < ex && std::fabs(x1 - 1) < ex &&
         std::fabs(y0 - 1) < ey && std::fabs(y1 + 1) < ey && cz > 0 && cz < 1;
}

}  // namespace

// Puts the finished application surface on the screen and records the rectangle it fills, which
// GR_UpdateGUIBounds and the screen capture hook use afterwards.
void DrawRoom_DrawApplicationSurface(int32_t x, int32_t y, int32_t W, int32_t H, bool keepAspect,
                                     bool resetStates) {
  GR_VertexBuilder_Flush();
  const int32_t id = g_RunnerGlobals.applicationSurface;
  // With no texture to draw, the recorded rectangle is left as it was.
  if (!Surface_GetD3DTexture(id)) return;
  const int32_t sw = Surface_GetWidth(id), sh = Surface_GetHeight(id);
  // Left over game states such as blending or fog would change the picture. Clearing them also
  // makes the plain copy below possible more often.
  if (resetStates) {
    for (int state : {kRS_CullMode, kRS_ZEnable, kRS_Lighting, kRS_FogEnable, kRS_AlphaBlendEnable,
                      kRS_AlphaTestEnable, kRS_StencilEnable})
      StateManager_SetRenderState(state, 0);
  }
  float r[4];
  DrawRoom_LetterboxRect(W, H, sw, sh, keepAspect, r);
  // A window or surface size a script set far out gives a rectangle past the integers.
  for (int i = 0; i < 4; ++i)
    g_FrameDraw.appSurfaceRect[i] =
        Double_SaturateInt32(double(std::trunc(r[i])) + double(i % 2 == 0 ? x : y));
  g_FrameDraw.appSurfaceRectKnown = true;
  const float left = float(x) + r[0], top = float(y) + r[1], w = r[2] - r[0], h = r[3] - r[1];
  // The stretched draw is used when the copy would not look the same, and also when the copy
  // itself fails.
  if (!DrawsAsAPlainCopy(id, left, top, w, h) ||
      !GR_D3D_CopyToScreenTarget(Surface_GetD3DTexture(id)))
    Surface_DrawStretched(id, left, top, w, h, 0xFFFFFF, 1.0f);
  GR_VertexBuilder_Flush();
  if (resetStates) g_States.InvalidateAll();
}

void DrawTheRoom(const int32_t area[4]) {
  PassProfileScope profile(6, 13);
  SetArea(area);
  CRoom* room = Room();
  if (!room) return;
  // Any clear resets depth and stencil, because 6 is always added. Colour is cleared only when the
  // room shows its colour, so clearDisplay alone leaves the picture in place. With neither set,
  // nothing is cleared.
  uint32_t flags = room->clearDisplay ? 2 : 0;
  uint32_t colour = 0;
  if (room->showColour) {
    flags |= 1;
    // The room's colour is made fully opaque.
    colour = room->colour | 0xFF000000u;
  }
  if (flags) GR_D3D_Clear(colour, 1.0f, 0, flags | 6);
  DrawRoom_PerformEvent(area, 8, 72);
  // Passes on the stored area rather than the parameter, because the event just run may have
  // changed it.
  if (RoomHasLayers(room))
    DrawLayers(g_FrameDraw.viewArea);
  else
    DrawRoom_DrawOldStyle(g_FrameDraw.viewArea);
  DrawRoom_PerformEvent(g_FrameDraw.viewArea, 8, 73);
}

// Draws one frame: the pre-draw event on the screen, the room into the application surface or
// straight to the screen, event 77, then the surface itself, the GUI events and last the cursor.
void DrawRoom() {
  PassProfileScope profile(6, 12);
  CRoom* room = Room();
  if (!room) return;
  RunnerGlobals& g = g_RunnerGlobals;
  // The view cache uses this count to find its least recently used entry.
  ++g_FrameDraw.frameCounter;
  // Must come before appSurfaceInUse is read, as it decides that flag and the surface's size for
  // the frame.
  KeepApplicationSurface();
  const bool inUse = g_FrameDraw.appSurfaceInUse;
  const int32_t rw = RenderWidth(), rh = RenderHeight();
  GR_SetViewport(0, 0, rw, rh);
  if (g_NewerRuntime) {
    GR_SetupView(0, 0, float(rw), float(rh), 0, g_CameraManager.GetCamera(g_DefaultCameraId));
    ActivateDefaultCamera();
  } else {
    GR_SetViewProjection(0, 0, float(rw), float(rh), 0);
  }
  g_FrameDraw.portScaleX = g_FrameDraw.portScaleY = 1;
  const int32_t screen[4] = {0, 0, rw, rh};
  // The screen itself needs clearing only when the room goes to the application surface; otherwise
  // the room's own clear works on it.
  const bool clearFirst = room->clearDisplay && inUse;
  const bool cleared = DrawRoom_PerformPreDrawEvent(screen, 8, 76, clearFirst);
  // No handler ran to set off the clear, so it is done below, just before event 77.
  const bool clearOwed = clearFirst && !cleared;
  const int32_t depthBefore = Surface_StackDepth();
  // If the push fails, the room is drawn to the current target.
  const bool pushed = inUse && Surface_PushTarget(0, g.applicationSurface);
  DrawRoom_UpdateViews();
  // Rooms without layers draw through DrawRoom_DrawOldStyle, and their tiles must be in depth
  // order before any view is drawn.
  if (!RoomHasLayers(room)) room->SortTilesByDepth();
  if (room->viewsEnabled) {
    DrawViews(room);
  } else {
    g.viewCurrent = 0;
    GR_VertexBuilder_Flush();
    // Without views the whole room fills the target once.
    GR_SetViewport(0, 0, g.applicationSurfaceWidth, g.applicationSurfaceHeight);
    if (g_NewerRuntime) {
      GR_SetupView(0, 0, float(room->width), float(room->height), 0,
                   g_CameraManager.GetCamera(g_DefaultCameraId));
      ActivateDefaultCamera();
    } else {
      GR_SetViewProjection(0, 0, float(room->width), float(room->height), 0);
    }
    int32_t area[4];
    ViewAreaFromVisibleRect(area);
    DrawTheRoom(area);
  }
  // A script that left a target set would have the application surface popped in its
  // place; only the surface this frame pushed is taken off.
  if (pushed && Surface_StackDepth() == depthBefore + 1) Surface_PopTarget();
  // Back to the whole screen in pixels, whatever view was drawn last.
  GR_SetViewport(0, 0, rw, rh);
  GR_SetViewProjection(0, 0, float(rw), float(rh), 0);
  // Event 77 draws unscaled, but the rest of the frame and later readers need the scale of the
  // ports, so it is kept and restored.
  const float savedX = g_FrameDraw.portScaleX, savedY = g_FrameDraw.portScaleY;
  g_FrameDraw.portScaleX = g_FrameDraw.portScaleY = 1;
  if (clearOwed) GR_Draw_Clear(WindowColour());
  DrawRoom_PerformEvent(screen, 8, 77);
  // A target left set would catch the application surface and the GUI instead of the screen, so
  // the frame stops here.
  if (Surface_StackDepth() != 0) {
    ++g_FrameDraw.unbalancedStackErrors;
    g.viewCurrent = 0;
    // The error ends this frame's drawing: no application surface, GUI or cursor.
    try {
      // Raised and caught on the spot, so these two kinds of exception do not leave DrawRoom.
      VM_ThrowErrorText(
          "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    } catch (VMSuppressedError&) {
    } catch (VXKVLException& e) {
      VM_ReportUnhandledException(e.value);
    }
    return;
  }
  g_FrameDraw.portScaleX = savedX;
  g_FrameDraw.portScaleY = savedY;
  // The newer runtime returns to draw depth 0 before the application surface is drawn, the older
  // one only after it, so there the surface still gets the depth the events left.
  if (g_NewerRuntime) GR_SetDrawDepth(0);
  if (g_FrameDraw.appSurfaceAutoDraw && inUse)
    DrawRoom_DrawApplicationSurface(0, 0, rw, rh, g_KeepAspectRatio, true);
  if (!g_NewerRuntime) GR_SetDrawDepth(0);
  // True for the three GUI events only; the surface code asks for it through a hook.
  g_FrameDraw.drawingGUI = true;
  GR_SetupGUIView();
  int32_t area[4];
  // Each event writes the area it is given into viewArea, and handlers may change it. The copy
  // makes all three start from the same bounds.
  std::memcpy(area, g_FrameDraw.viewArea, sizeof area);
  DrawRoom_PerformEvent(area, 8, 74);
  DrawRoom_PerformEvent(area, 8, 64);
  DrawRoom_PerformEvent(area, 8, 75);
  g_FrameDraw.drawingGUI = false;
  // Drawn last to lie on top of the GUI.
  DrawCursor();
  g.viewCurrent = 0;
}

// Returns frame drawing to its starting state and frees the cached cameras. It also forgets the
// default camera without creating another, so the caller must do that next, as ResetCameras does.
void FrameDraw_Reset() {
  for (CachedView& c : g_ViewCache) {
    // Entries that were never filled hold null, for which delete does nothing.
    delete c.holder;
    c = CachedView{};
  }
  g_FrameDraw = FrameDrawState{};
  g_DefaultCameraId = -1;
  g_CursorImageIndex = 0;
}
