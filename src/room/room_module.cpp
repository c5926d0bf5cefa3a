// The room module's start-up registration: layers, cameras and frame drawing, and the
// debug overlay, filled into the slots and hooks of the modules below.
#include "room/room_module.h"

#include <cmath>
#include <cstring>

#include "assets/background.h"
#include "assets/game_data_hooks.h"
#include "assets/room.h"
#include "assets/room_steps.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/value_convert.h"
#include "gfx/gfx_hooks.h"
#include "gfx/quad_drawing.h"
#include "gfx/surfaces.h"
#include "gfx/view_mapping_hooks.h"
#include "room/camera.h"
#include "room/debug_overlay.h"
#include "room/frame_draw.h"
#include "room/layer_builtins.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/frame_hooks.h"
#include "run/game_clock.h"
#include "run/game_save.h"
#include "run/global_variables.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/surface_builtins.h"
#include "vm/gc.h"
#include "vm/instance.h"

// Joins the layer, camera and debug overlay code to the loader, frame loop, renderer, saved games
// and collector, which reach it through function slots. Room_RegisterModule runs three fill
// functions; a slot takes a subsystem function directly where the signature fits, otherwise one of
// the small adapters here. The adapters keep almost no state: they look up the layer or camera by
// id, name or depth on each call, in the room passed in, in g_RunRoom or in g_CameraManager, and
// turn a failed lookup into null, false, -1 or no action. Camera creation alone leaves something
// behind, the id that ViewCamerasRead later uses.
bool RoomLayers_CheckLayerRecord(IBuffer* buffer);

namespace {

void RoomModuleBuild(CRoom* room, const uint8_t* list, const GameImage& image) {
  // A damaged record is reported to the loader, which fails the load naming the room.
  RoomLayers_BuildFromRoomData(room, list, image);
}

// Goes by the element already on record for the instance's id, not by inst->layer, so an element
// placed ahead of its instance decides the layer. True means that the instance really ended up on
// a layer.
bool AddToElementLayer(CRoom* room, CInstance* inst) {
  if (!Room_NewerRuntime() || !room || !inst) return false;
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return false;
  CLayerInstanceElement** e = set->instanceMap.Find(inst->id);
  // Find answers a pointer to the map's slot, hence the double dereference. An element that is in
  // the map but linked to no layer counts as not found.
  if (!e || !(*e)->layer) return false;
  RoomLayers_AddInstanceToLayer(room, (*e)->layer, inst);
  // The flag is the only sign of success used here, so RoomLayers_AddInstanceToLayer has to set it
  // for the caller to learn that the instance was placed.
  return (inst->instanceFlags & kInstanceFlagOnLayer) != 0;
}

void ReadLayer(CRoom* room, IBuffer* buffer) {
  // The saved game's records were checked before the load began.
  RoomLayers_ReadLayerRecord(room, buffer);
}

// Advances every layer by one step: first its scroll offset, then the animation of its sprite,
// background and tilemap elements in list order. Visibility is not looked at, so hidden layers
// keep moving too.
void Step(CRoom* room) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return;
  const double fps = g_GameClock.GetFps();
  for (CLayer* l = set->first; l; l = l->next) {
    // Speeds are per step and not scaled by the frame rate: with hspeed 2, 60 steps add 120 to
    // xoffset whatever fps is.
    l->xoffset += l->hspeed;
    l->yoffset += l->vspeed;
    for (CLayerElementBase* e = l->elements.first; e; e = e->next) {
      if (e->type == kLayerElementSprite) {
        auto* s = static_cast<CLayerSpriteElement*>(e);
        // The sequence hook has first say. When it answers true it has already advanced the
        // element, and going on to the image-speed rule would advance it twice in one step.
        if (Ask(g_LayerSpriteFrameHooks.step, false, s, fps)) continue;
        const int32_t frames = Sprite_GetAnimationFrameCount(s->sprite);
        s->imageIndex =
            Room_AdvanceImageIndex(s->imageIndex, s->imageSpeed, s->speedType, fps, frames);
      } else if (e->type == kLayerElementBackground) {
        auto* b = static_cast<CLayerBackgroundElement*>(e)->data;
        if (!b) continue;
        // A background element's index is a sprite index, so its frame count comes from the sprite
        // functions and not from the background table.
        const int32_t frames = Sprite_GetAnimationFrameCount(b->index);
        b->imageIndex =
            Room_AdvanceImageIndex(b->imageIndex, b->imageSpeed, b->speedType, fps, frames);
      } else if (e->type == kLayerElementTilemap) {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        t->frame = TileSet_AdvanceFrame(Background_Data(t->tileset), t->frame, fps);
      } else if (e->type == kLayerElementInstance) {
        // A deactivated instance stops the stepping of the rest of its layer this frame.
        const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        // The break leaves only the element loop. With sprite A, a deactivated instance and sprite
        // B in that order, A advances and B does not, while the layer's offset has already moved
        // and the next layer is stepped as usual.
        if (inst && (inst->instanceFlags & kInstanceFlagDeactivated)) break;
      }
    }
  }
}

// Answers null for a dynamic layer, which sends PutOnNamedLayer down its by-depth path on arrival.
// The id is looked up in g_RunRoom, so the call must come while that is still the room the
// instance's layer belongs to.
const char* InstanceLayerName(CInstance* inst) {
  CLayer* l = inst ? RoomLayers_GetLayerByID(g_RunRoom, inst->layer) : nullptr;
  return l && !l->dynamic ? l->name : nullptr;
}

// A carried instance arriving in the room: on the layer of its name, made at its depth when
// the room lacks it. One that travelled without a name was on a layer made at run time for
// its depth; it goes on such a layer here too, so that it is still drawn (with no layer at
// all, nothing would ever draw it again).
void PutOnNamedLayer(CRoom* room, CInstance* inst, const char* name) {
  if (!room || !inst) return;
  // Cleared before the early returns, so that an instance that gets no layer does not keep an id
  // from the room it left.
  inst->layer = -1;
  if (!name && !Room_NewerRuntime()) return;
  const int32_t depth = Double_SaturateInt32(inst->depth);
  CLayer* l = nullptr;
  if (name) {
    l = RoomLayers_GetLayerByName(room, name);
    if (!l) l = RoomLayers_CreateLayer(room, depth, name);
  } else {
    // The last argument restricts the search to dynamic layers: a layer of the room's own at the
    // same depth is passed over and a dynamic one is made beside it.
    l = RoomLayers_GetLayerAtDepth(room, depth, true);
    if (!l) l = RoomLayers_CreateDynamicLayer(room, depth);
  }
  if (!l) return;
  // The flag may still be set from the room the instance left; it is dropped before the instance
  // is filed on its new layer.
  inst->instanceFlags &= ~kInstanceFlagOnLayer;
  RoomLayers_AddInstanceToLayer(room, l, inst);
  inst->layer = l->id;
  // The layer's depth wins over the carried one: an instance arriving with depth 100 on a named
  // layer at depth 300 continues at 300.
  inst->depth = float(l->depth);
}

// Removes just the element; the false argument keeps the instance itself from being destroyed.
void RemoveInstanceElement(CRoom* room, CInstance* inst) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set || !inst) return;
  CLayerInstanceElement** e = set->instanceMap.Find(inst->id);
  if (e && (*e)->layer) RoomLayers_RemoveElement(room, (*e)->layer, *e, false);
}

// The id is saved and written back around the removal, so the instance still names its layer
// although it no longer has a place on it.
void TakeOffLayerKeepId(CRoom* room, CInstance* inst) {
  if (!inst) return;
  const int32_t keep = inst->layer;
  RoomLayers_RemoveInstance(room, inst);
  inst->layer = keep;
}

// The out parameter is optional, and is set to false when the layer does not exist.
bool FindLayer(int32_t id, bool* dynamic) {
  CLayer* l = RoomLayers_GetLayerByID(g_RunRoom, id);
  if (dynamic) *dynamic = l && l->dynamic;
  return l != nullptr;
}

// The target is looked up before anything is removed, so an unknown id leaves the instance on its
// present layer. It then leaves the old layer before joining the new one.
void AddToLayer(CRoom* room, int32_t id, CInstance* inst) {
  CLayer* l = RoomLayers_GetLayerByID(room, id);
  if (!l || !inst) return;
  RoomLayers_RemoveInstance(room, inst);
  RoomLayers_AddInstanceToLayer(room, l, inst);
}

bool LayerExists(CRoom* room, int32_t id) {
  return RoomLayers_GetLayerByID(room, id) != nullptr;
}

int32_t LayerFindByName(CRoom* room, const char* name) {
  CLayer* l = RoomLayers_GetLayerByName(room, name);
  return l ? l->id : -1;
}

CInstance* CreateOnLayer(CRoom* room, float x, float y, int32_t id, int32_t objectIndex) {
  CLayer* l = RoomLayers_GetLayerByID(room, id);
  if (!room || !l) return nullptr;
  // The id counter moves only after the layer has been found, so a failed call uses up no id. With
  // the last id at 100000, the new instance gets 100001.
  auto* inst = new CInstance(x, y, ++g_RoomLastInstanceId, objectIndex, true);
  inst->depth = float(l->depth);
  // Filing honours the recorded layer before the depth.
  inst->layer = l->id;
  room->AddInstance(inst);
  return inst;
}

// The layer-script and camera-script instances are extra collector roots; a root walk
// registered before this one keeps running first.
void (*g_PreviousExtraRoots)(void (*add)(VXObjectBase* root)) = nullptr;
void ForEachExtraRoot(void (*add)(VXObjectBase* root)) {
  Call(g_PreviousExtraRoots, add);
  // Either script instance may be null, and only those that exist are handed to the collector.
  if (CInstance* i = RoomLayers_ScriptInstance()) add(i);
  if (CInstance* i = g_CameraManager.ScriptInstance()) add(i);
}

// At the end of the game the rooms give their layers back to the pools, then the pools
// go and their memory with them.
void FreeRoomsAndLayerPools() {
  // The order matters: RoomLayers_FreePools frees only records waiting in the pools, so the rooms
  // must have returned theirs, and the spare blocks are what the pools leave behind when they go.
  Room_FreeAll();
  RoomLayers_FreePools();
  RoomLayers_ReleaseSpareBlocks();
}

void FillLayerSlots() {
  Fill(g_RunnerFreeSteps.Rooms, FreeRoomsAndLayerPools);
  // Guards against registering twice. Without it, a second call would save ForEachExtraRoot as its
  // own predecessor and the next root walk would call itself without end.
  if (GC_Hooks.forEachExtraRoot != ForEachExtraRoot) {
    g_PreviousExtraRoots = GC_Hooks.forEachExtraRoot;
    GC_Hooks.forEachExtraRoot = ForEachExtraRoot;
  }
  Fill(g_RoomHooks.BuildLayers, RoomModuleBuild);
  Fill(g_RoomHooks.DestroyLayers, RoomLayers_DestroyAllLayers);
  Fill(g_RoomHooks.CopyLayers, RoomLayers_CopyFromRoom);
  Fill(g_RoomHooks.AddInstanceToLayers, RoomLayers_AddInstance);
  Fill(g_RoomHooks.AddInstanceToElementLayer, AddToElementLayer);
  Fill(g_RoomHooks.RemoveInstanceFromLayers, RoomLayers_RemoveInstance);
  Fill(g_RoomHooks.UpdateInstanceActivation, RoomLayers_UpdateInstanceActivation);
  Fill(g_RoomHooks.WriteLayers, RoomLayers_WriteLayers);
  Fill(g_RoomHooks.ReadLayer, ReadLayer);
  Fill(g_RoomHooks.StepLayers, Step);
  Fill(g_FrameHooks.LayersClearRuntime, RoomLayers_CleanRuntimeData);
  Fill(g_FrameHooks.LayersBuildRuntime, RoomLayers_InitRuntimeData);
  // The hook passes only the instance, so the running room is supplied here, read at the time of
  // the call and not at registration.
  Fill(g_FrameHooks.LayersOnDepthChanged,
       [](CInstance* i) { RoomLayers_OnInstanceDepthChanged(g_RunRoom, i); });
  Fill(g_FrameHooks.InstanceLayerName, InstanceLayerName);
  Fill(g_FrameHooks.PutOnNamedLayer, PutOnNamedLayer);
  Fill(g_FrameHooks.RemoveInstanceElement, RemoveInstanceElement);
  Fill(g_FrameHooks.TakeOffLayerKeepId, TakeOffLayerKeepId);
  Fill(g_InstanceVariableHooks.findLayer, FindLayer);
  Fill(g_InstanceVariableHooks.addToLayer, AddToLayer);
  Fill(g_InstanceCommandHooks.layerExists, LayerExists);
  Fill(g_InstanceCommandHooks.layerFindByName, LayerFindByName);
  Fill(g_InstanceCommandHooks.createOnLayer, CreateOnLayer);
  Fill(g_GameSaveHooks.CheckLayerRecord, RoomLayers_CheckLayerRecord);
  Fill(g_KVLRegistrars.Layers, Layer_RegisterFunctions);
}

// The camera the room reader made last from a view (-1 none), for the free hint.
int32_t g_LastViewCamera = -1;

// Copies the bytes because the entry may not be aligned for an int32; the value is taken in the
// machine's own byte order.
int32_t LoadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Turns a view entry into a camera and answers its id. Fields are 4 bytes each, so the last read,
// at offset 52, ends exactly at the entry's 56 bytes. Bytes 0 to 3 and 20 to 35 are not used here.
int32_t CreateFromView(const uint8_t* entry) {
  // The room reader has checked the 56-byte view entry.
  RoomView v;
  v.viewX = float(LoadI32(entry + 4));
  v.viewY = float(LoadI32(entry + 8));
  v.viewWidth = float(LoadI32(entry + 12));
  v.viewHeight = float(LoadI32(entry + 16));
  v.hborder = LoadI32(entry + 36);
  v.vborder = LoadI32(entry + 40);
  v.hspeed = LoadI32(entry + 44);
  v.vspeed = LoadI32(entry + 48);
  v.object = LoadI32(entry + 52);
  // Remembered for ViewCamerasRead; each further view overwrites it, so the last camera made is
  // the one that counts.
  g_LastViewCamera = g_CameraManager.CreateCameraFromView(v)->GetID();
  return g_LastViewCamera;
}

int32_t Duplicate(int32_t camera) {
  CCamera* c = g_CameraManager.DuplicateCamera(camera);
  return c ? c->GetID() : -1;
}

// The default camera is made last, since clearing the manager after it would take it away again.
// The remembered view camera is forgotten because its id belonged to a camera that is now gone.
void ResetCameras() {
  g_CameraManager.Clear();
  g_CameraManager.SetFreeHint(0);
  g_LastViewCamera = -1;
  FrameDraw_Reset();
  GR_CreateDefaultCamera();
}

void ViewCamerasRead() {
  // If the views made cameras 0, 1 and 2, the hint becomes 2. If none was made since the last
  // reset, it is -1.
  g_CameraManager.SetFreeHint(g_LastViewCamera);
}

void MarkPersistent(int32_t camera, bool persistent) {
  if (CCamera* c = g_CameraManager.GetCamera(camera)) c->keep = persistent;
}

void ClearRoomMark(int32_t camera) {
  if (CCamera* c = g_CameraManager.GetCamera(camera)) c->madeByRoom = false;
}

// Writes the view's four corners as x, y pairs, going round from the unrotated top left through
// top right and bottom right to bottom left. For an unknown camera it answers false and leaves the
// array untouched.
bool ViewCorners(int32_t camera, float corners[8]) {
  CCamera* c = g_CameraManager.GetCamera(camera);
  if (!c) return false;
  // Comes before the getters so that the corners describe the view after it has followed its
  // target, not its earlier position.
  c->UpdateFollow();
  const float x = c->GetViewX(), y = c->GetViewY(), w = c->GetViewWidth(), h = c->GetViewHeight();
  const float local[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  // The angle is in degrees and negated because y grows downwards. A 200 by 100 view at 0, 0
  // turned by 90 has its centre at 100, 50, cosine 0 and sine -1, so its first corner moves from
  // 0, 0 to 50, 150.
  const double a = -double(c->GetViewAngle()) * 3.141592653589793 / 180.0;
  const double cx = x + w / 2.0, cy = y + h / 2.0, ca = std::cos(a), sa = std::sin(a);
  for (int k = 0; k < 4; ++k) {
    const double dx = local[k][0] - cx, dy = local[k][1] - cy;
    corners[2 * k] = float(cx + dx * ca - dy * sa);
    corners[2 * k + 1] = float(cy + dx * sa + dy * ca);
  }
  return true;
}

// ---- The renderer's target changes ----

bool CameraActive() {
  return g_CameraManager.GetActiveCamera() != nullptr;
}

// Fills view with x, y, width, height and angle. With no active camera it writes nothing, so the
// caller must ask CameraActive first or set the outputs beforehand.
void GetActive(float view[5], Matrix44* viewMatrix, Matrix44* projection) {
  CCamera* c = g_CameraManager.GetActiveCamera();
  if (!c) return;
  view[0] = c->GetViewX();
  view[1] = c->GetViewY();
  view[2] = c->GetViewWidth();
  view[3] = c->GetViewHeight();
  view[4] = c->GetViewAngle();
  c->GetViewMat(*viewMatrix);
  c->GetProjMat(*projection);
}

// Puts back matrices such as those GetActive handed out. Both are set before Apply, so the camera
// is never applied with one new and one old matrix.
void RestoreActive(const Matrix44& viewMatrix, const Matrix44& projection) {
  CCamera* c = g_CameraManager.GetActiveCamera();
  if (!c) return;
  c->SetViewMat(viewMatrix);
  c->SetProjMat(projection);
  c->Apply();
}

void SetupActive(float x, float y, float w, float h, float angle) {
  GR_SetupView(x, y, w, h, angle, g_CameraManager.GetActiveCamera());
}

// No active camera counts as not perspective.
bool ActivePerspective() {
  CCamera* c = g_CameraManager.GetActiveCamera();
  return c && !c->IsOrthoProjection();
}

// While the rectangle is not known the four outputs keep what the caller put there, so they need
// sensible values before the call.
void AppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  if (g_FrameDraw.appSurfaceRectKnown) {
    *left = g_FrameDraw.appSurfaceRect[0];
    *top = g_FrameDraw.appSurfaceRect[1];
    *right = g_FrameDraw.appSurfaceRect[2];
    *bottom = g_FrameDraw.appSurfaceRect[3];
  }
}

// The window module maps the mouse through the cameras' matrices.
bool ViewProjection(int32_t id, float m[16]) {
  CCamera* c = g_CameraManager.GetCamera(id);
  if (!c) return false;
  Matrix44 vp;
  c->GetViewProjMat(vp);
  memcpy(m, vp.m, sizeof vp.m);
  return true;
}

// Several lambdas drop the room argument, because there is one camera manager for the whole game
// and it is not kept per room.
void FillCameraSlots() {
  FrameHooks& f = g_FrameHooks;
  Fill(f.DrawRoom, DrawRoom);
  Fill(f.SizeWindowForRoom, [](CRoom*) { GR_ResizeWindowForRoom(); });
  Fill(f.CameraBeginRoom, [](CRoom*) { g_CameraManager.BeginRoom(); });
  Fill(f.RemoveRoomCameras, [] { g_CameraManager.RemoveRoomCameras(); });
  Fill(f.MarkCameraPersistent, MarkPersistent);
  Fill(g_RoomHooks.CreateCameraFromView, CreateFromView);
  Fill(g_RoomHooks.DuplicateCamera, Duplicate);
  Fill(g_GameDataHooks.ResetCameras, ResetCameras);
  Fill(g_RoomViewCamerasRead, ViewCamerasRead);
  Fill(g_RoomClearCameraRoomMark, ClearRoomMark);
  Fill(g_GameSaveHooks.WriteCameras, [](IBuffer* b) { g_CameraManager.WriteToBuffer(b); });
  Fill(g_GameSaveHooks.CheckCameras, CCameraManager::CheckBuffer);
  Fill(g_GameSaveHooks.ReadCameras, [](IBuffer* b) { return g_CameraManager.ReadFromBuffer(b); });
  Fill(g_GameSaveHooks.ResizeWindowForRoom, GR_ResizeWindowForRoom);
  Fill(g_PassHooks.CameraViewCorners, ViewCorners);
  Fill(g_RunnerSlots.Camera_RegisterFunctions, Camera_RegisterFunctions);
  SurfaceViewHooks& s = g_SurfaceViewHooks;
  Fill(s.CameraActive, CameraActive);
  Fill(s.GetActiveCamera, GetActive);
  Fill(s.RestoreActiveCamera, RestoreActive);
  Fill(s.SetupView, SetupActive);
  Fill(s.SetupViewWithDefaultCamera, GR_SetupViewWithDefaultCamera);
  Fill(s.DrawingGUI, [] { return g_FrameDraw.drawingGUI; });
  Fill(s.SetupGUIView, GR_SetupGUIView);
  Fill(g_QuadDrawingHooks.ActiveCameraIsPerspective, ActivePerspective);
  Fill(g_ScreenSaveHooks.AppSurfaceRect, AppSurfaceRect);
  Fill(g_CameraMatrixHooks.ViewProjection, ViewProjection);
  Fill(g_CameraMatrixHooks.InverseViewProjection, Camera_InverseViewProjection);
}

}  // namespace
namespace {

// The hook passes the name first and the timing function takes the colour first, so this adapter
// swaps them. Each marker opened here is closed through MarkerClose.
void MarkerOpen(const char* name, uint32_t colour) {
  DebugTiming_Begin(colour, name);
}
double MeasuredFrameRate() {
  return double(g_FpsReal);
}

// DebugOverlay_Free goes into two slots, the renderer's and the runner's end-of-game steps, so a
// change to it has to suit both callers.
void FillDebugOverlaySlots() {
  Fill(g_GfxHooks.DebugOverlay_Init, DebugOverlay_Init);
  Fill(g_GfxHooks.DebugOverlay_Draw, DebugOverlay_Draw);
  Fill(g_GfxHooks.DebugOverlay_Free, DebugOverlay_Free);
  Fill(g_GfxHooks.DebugTiming_Reset, DebugTiming_Reset);
  Fill(g_FrameHooks.MarkerOpen, MarkerOpen);
  Fill(g_FrameHooks.MarkerClose, DebugTiming_End);
  Fill(g_GlobalVariableHooks.MeasuredFrameRate, MeasuredFrameRate);
  Fill(g_RunnerFreeSteps.DebugOverlay, DebugOverlay_Free);
  Fill(g_DebugOverlayHooks.LeftReleased, DebugOverlay_WindowLeftReleased);
}

}  // namespace

// The three calls fill different slots, so their order is free. They must run before a game is
// loaded, since the loader builds layers and view cameras through these hooks.
void Room_RegisterModule() {
  FillDebugOverlaySlots();
  FillLayerSlots();
  FillCameraSlots();
}
