// Wires cameras, frame drawing and layer drawing into the loader, rooms, the game loop,
// saved games, instance passes and the renderer's target changes.
#include <cmath>
#include <cstring>

#include "assets/game_data_hooks.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "gfx/quad_drawing.h"
#include "gfx/surfaces.h"
#include "gfx/view_mapping_hooks.h"
#include "room/camera.h"
#include "room/frame_draw.h"
#include "run/frame_hooks.h"
#include "run/game_save.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/surface_builtins.h"

namespace {

// The camera the room reader made last from a view (-1 none), for the free hint.
int32_t g_LastViewCamera = -1;

// memcpy lets p sit at any byte offset, where reading through a cast pointer would need alignment.
// The four bytes are taken in the machine's own order.
int32_t LoadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Turns one view entry into a camera and answers its ID. The view rectangle at offsets 4 to 16 is
// stored as integers and becomes floats here, while the borders, speeds and followed object at 36
// to 52 stay integers. The last read ends at byte 56, the end of the entry.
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
  g_LastViewCamera = g_CameraManager.CreateCameraFromView(v)->GetID();
  return g_LastViewCamera;
}

// Answers -1 when the manager gives back no copy, for example because there was nothing to
// duplicate.
int32_t Duplicate(int32_t camera) {
  CCamera* c = g_CameraManager.DuplicateCamera(camera);
  return c ? c->GetID() : -1;
}

// The order matters. FrameDraw_Reset puts g_DefaultCameraId back to -1, so the default camera has
// to be created after it or its ID would be lost, and also after Clear, which empties the manager.
void ResetCameras() {
  g_CameraManager.Clear();
  g_CameraManager.SetFreeHint(0);
  g_LastViewCamera = -1;
  FrameDraw_Reset();
  GR_CreateDefaultCamera();
}

// Passes on the ID that CreateFromView remembered, which is -1 if no view has made a camera since
// the last reset.
void ViewCamerasRead() { g_CameraManager.SetFreeHint(g_LastViewCamera); }

// An ID the manager does not know is ignored.
void MarkPersistent(int32_t camera, bool persistent) {
  if (CCamera* c = g_CameraManager.GetCamera(camera)) c->keep = persistent;
}

void ClearRoomMark(int32_t camera) {
  if (CCamera* c = g_CameraManager.GetCamera(camera)) c->madeByRoom = false;
}

// Writes the view's corners as x, y pairs in the order top left, top right, bottom right, bottom
// left, turned about the view's centre. A view at (0, 0) of 100 x 50 with angle 90 has its centre
// at (50, 25), and its top left corner comes out at (25, 75). For an unknown camera the array is
// left untouched.
bool ViewCorners(int32_t camera, float corners[8]) {
  CCamera* c = g_CameraManager.GetCamera(camera);
  if (!c) return false;
  // Following comes first, so that the corners belong to the position the camera has moved to and
  // not to the one before it.
  c->UpdateFollow();
  const float x = c->GetViewX(), y = c->GetViewY(), w = c->GetViewWidth(), h = c->GetViewHeight();
  const float local[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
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

bool CameraActive() { return g_CameraManager.GetActiveCamera() != nullptr; }

// With no active camera nothing is written, so the caller keeps whatever it had put in the
// outputs.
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

// Both matrices are put back before the single Apply, so that it works from the restored pair and
// not from one old and one new matrix.
void RestoreActive(const Matrix44& viewMatrix, const Matrix44& projection) {
  CCamera* c = g_CameraManager.GetActiveCamera();
  if (!c) return;
  c->SetViewMat(viewMatrix);
  c->SetProjMat(projection);
  c->Apply();
}

// With no active camera this hands over null, and GR_SetupView then returns without changing
// anything.
void SetupActive(float x, float y, float w, float h, float angle) {
  GR_SetupView(x, y, w, h, angle, g_CameraManager.GetActiveCamera());
}

bool ActivePerspective() {
  CCamera* c = g_CameraManager.GetActiveCamera();
  return c && !c->IsOrthoProjection();
}

// Until DrawRoom_DrawApplicationSurface has worked out the rectangle, the outputs keep the
// caller's values.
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

bool InverseViewProjection(int32_t id, float m[16]) {
  CCamera* c = g_CameraManager.GetCamera(id);
  if (!c) return false;
  // The inverse is read from the camera's stored matrices, so stale ones must be rebuilt first.
  if (c->NeedsViewRebuild()) c->RebuildMatrices();
  Matrix44 inv;
  c->GetInvViewProjMat(inv);
  memcpy(m, inv.m, sizeof inv.m);
  return true;
}

}  // namespace

// Only fills hook slots and draws nothing itself. The modules that own the slots call back into
// the functions above and into the frame drawing.
void Camera_RegisterHooks() {
  FrameHooks& f = g_FrameHooks;
  f.DrawRoom = DrawRoom;
  // The room passed in is dropped, because GR_ResizeWindowForRoom reads g_RunRoom. That global
  // must already point to the new room when the hook is called.
  f.SizeWindowForRoom = [](CRoom*) { GR_ResizeWindowForRoom(); };
  f.CameraBeginRoom = [](CRoom*) { g_CameraManager.BeginRoom(); };
  f.RemoveRoomCameras = [] { g_CameraManager.RemoveRoomCameras(); };
  f.MarkCameraPersistent = MarkPersistent;
  g_RoomHooks.CreateCameraFromView = CreateFromView;
  g_RoomHooks.DuplicateCamera = Duplicate;
  g_GameDataHooks.ResetCameras = ResetCameras;
  g_RoomViewCamerasRead = ViewCamerasRead;
  g_RoomClearCameraRoomMark = ClearRoomMark;
  g_GameSaveHooks.WriteCameras = [](IBuffer* b) { g_CameraManager.WriteToBuffer(b); };
  g_GameSaveHooks.CheckCameras = CCameraManager::CheckBuffer;
  g_GameSaveHooks.ReadCameras = [](IBuffer* b) { return g_CameraManager.ReadFromBuffer(b); };
  g_GameSaveHooks.ResizeWindowForRoom = GR_ResizeWindowForRoom;
  g_PassHooks.CameraViewCorners = ViewCorners;
  g_RunnerSlots.Camera_RegisterFunctions = Camera_RegisterFunctions;
  SurfaceViewHooks& s = g_SurfaceViewHooks;
  s.CameraActive = CameraActive;
  s.GetActiveCamera = GetActive;
  s.RestoreActiveCamera = RestoreActive;
  s.SetupView = SetupActive;
  s.SetupViewWithDefaultCamera = GR_SetupViewWithDefaultCamera;
  // Read at the time of the call. DrawRoom holds the flag true just while its three GUI events
  // run.
  s.DrawingGUI = [] { return g_FrameDraw.drawingGUI; };
  s.SetupGUIView = GR_SetupGUIView;
  g_QuadDrawingHooks.ActiveCameraIsPerspective = ActivePerspective;
  g_ScreenSaveHooks.AppSurfaceRect = AppSurfaceRect;
  g_CameraMatrixHooks.ViewProjection = ViewProjection;
  g_CameraMatrixHooks.InverseViewProjection = InverseViewProjection;
}
