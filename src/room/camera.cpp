// Cameras and the camera manager: views, matrices, scripts and saved state.
#include "room/camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/game_header.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "gfx/render_state.h"
#include "room/script_root.h"
#include "run/bbox.h"
#include "run/event_dispatch.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"

// Owns the cameras through its table and turns ids into cameras for the code below. A camera's id
// is normally its slot in that table.
CCameraManager g_CameraManager;
// With -1 there is no default camera, and RefreshViewCameras leaves view slot 0 empty.
int32_t g_DefaultCameraId = -1;

// Keeps a camera's method scripts alive: a collector root whose marking marks the three
// script values while the camera exists.
class Camera_GCProxy : public ScriptRoot<Camera_GCProxy, CCamera> {
 public:
  using ScriptRoot::ScriptRoot;
  // A method held only by a camera would otherwise be unknown to the collector and could be freed.
  // One proxy serves all three values, whichever of them is a method.
  static void MarkScripts(CCamera& camera) {
    GC_MarkValue(&camera.beginScript_);
    GC_MarkValue(&camera.endScript_);
    GC_MarkValue(&camera.updateScript_);
  }
};

namespace {

constexpr float kDegToRad = 0.017453292f;

// The mask strips the flag bits from the kind. Numbers name a script by its index, and -1, which
// stands for no script, passes as well.
bool IsScriptKind(const RValue& v) {
  const uint32_t kind = v.kind & KIND_MASK;
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}
bool IsMethod(const RValue& v) {
  return (v.kind & KIND_MASK) == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_METHOD;
}

// A copy of m inverted; when m has no inverse the copy stays as it is.
Matrix44 InverseOrCopy(const Matrix44& m) {
  Matrix44 r = m;
  Matrix_Invert(r);
  return r;
}

// The point (x, y, 0) through m by the row-vector rule, w ignored.
void Transform(const Matrix44& m, float x, float y, float out[2]) {
  // With m[0] = 320, m[4] = 0 and m[12] = 400, the points x = -1 and x = 1 go to 80 and 720; Apply
  // takes the distance between such points, here 640, as the view's width.
  out[0] = x * m.m[0] + y * m.m[4] + m.m[12];
  out[1] = x * m.m[1] + y * m.m[5] + m.m[13];
}

float Length(float dx, float dy) {
  const float sq = dx * dx + dy * dy;
  // The comparison is false for NaN too, so the result is then 0.
  return sq > 0 ? std::sqrt(sq) : 0.0f;
}

// The follow target: an object's first live instance, or the instance with that id.
CInstance* FollowTarget(int32_t target) {
  if (target < 0) return nullptr;
  constexpr uint32_t kGone = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
  // Numbers below 100000 are object indexes, the rest instance ids. Destroyed and deactivated
  // instances are passed over in both cases.
  if (target < 100000) {
    CObject* o = Object_FindByIndex(target);
    if (!o) return nullptr;
    for (auto* n = o->instances.first; n; n = n->next)
      if (n->item && !(n->item->instanceFlags & kGone)) return n->item;
    return nullptr;
  }
  CInstance* i = InstanceIdMap_Find(target);
  return i && !(i->instanceFlags & kGone) ? i : nullptr;
}

// One axis of following: the new view start that keeps position p inside the border.
float FollowAxis(float view, float size, float p, float border) {
  // Borders that meet in the middle leave no free zone, so the view is centred: size 640 and
  // border 320 give p - 320.
  if (2 * border >= size) return p - size * 0.5f;
  if (view > p - border) return p - border;
  // With view 0, size 640 and border 100, p = 600 moves the view to 60, while p = 300 leaves it at
  // 0.
  if (p + border > view + size) return p + border - size;
  return view;
}

// The far edge is applied last and wins: a view of 640 in a room of 500 ends at -140, its far side
// on the room's edge. Without a room only the lower bound of 0 holds.
float ClampToRoom(float v, float size, int32_t roomSize, bool haveRoom) {
  v = std::fmax(0.0f, v);
  if (haveRoom && v + size > float(roomSize)) v = float(roomSize) - size;
  return v;
}

// A negative speed means no limit and 0 holds the axis still. From 0 towards 60, a speed of 4
// gives 4 and a speed of -1 gives 60.
float LimitSpeed(float from, float to, float speed) {
  if (speed < 0) return to;
  if (from - to > speed) return from - speed;
  if (to - from > speed) return from + speed;
  return to;
}

}  // namespace

void Camera_FollowStep(CInstance* inst, float view[2], float w, float h, float borderX,
                       float borderY, float speedX, float speedY) {
  if (inst->instanceFlags & kInstanceFlagBBoxDirty) BBox_Refresh(inst);
  // Whole positions keep the view from shifting by fractions as the instance moves: 10.7 counts as
  // 10 and -0.5 as -1.
  const float ix = std::floor(inst->x), iy = std::floor(inst->y);
  float nx = FollowAxis(view[0], w, ix, borderX);
  float ny = FollowAxis(view[1], h, iy, borderY);
  const bool room = g_RunRoom != nullptr;
  nx = ClampToRoom(nx, w, room ? g_RunRoom->width : 0, room);
  ny = ClampToRoom(ny, h, room ? g_RunRoom->height : 0, room);
  // The speed limit comes after the clamp, so a view that starts outside the room travels back at
  // its speed and does not jump.
  view[0] = LimitSpeed(view[0], nx, speedX);
  view[1] = LimitSpeed(view[1], ny, speedY);
}

// Pending view changes are worked in first. For an unknown id m stays untouched; true says only
// that the camera exists, since a product with no inverse is handed out uninverted.
bool Camera_InverseViewProjection(int32_t id, float m[16]) {
  CCamera* c = g_CameraManager.GetCamera(id);
  if (!c) return false;
  if (c->NeedsViewRebuild()) c->RebuildMatrices();
  Matrix44 inv;
  c->GetInvViewProjMat(inv);
  std::memcpy(m, inv.m, sizeof inv.m);
  return true;
}

void Camera_ValidateScriptRef(const RValue& value, const char* caller) {
  // Only the kind is checked. Whether a number names an existing script is not looked at here.
  if (IsScriptKind(value) || IsMethod(value)) return;
  VM_ThrowError("%s :: invalid script reference", caller);
}

// ---- CCamera ----------------------------------------------------------------------

CCamera::CCamera() {
  // The identity has m[11] = 0, so RebuildMatrices treats a new camera as orthographic until a
  // perspective projection is set.
  Matrix_SetIdentity(proj_);
  Matrix_SetIdentity(view_);
  Matrix_SetIdentity(invProj_);
  Matrix_SetIdentity(invView_);
  std::memset(&viewProj_, 0, sizeof viewProj_);
  std::memset(&invViewProj_, 0, sizeof invViewProj_);
  ++g_CameraChanges;
}

CCamera::~CCamera() {
  ReleaseResources();
  ++g_CameraChanges;
}

void CCamera::ReleaseResources() {
  if (proxy_) {
    // Detached before the values are freed, so that the collector no longer reaches them through
    // this camera. The proxy is not deleted here.
    proxy_->Detach();
    proxy_ = nullptr;
  }
  RValue_Free(&beginScript_);
  RValue_Free(&endScript_);
  RValue_Free(&updateScript_);
  // RunScript reads -1 as no script, and the reset also lets this method run again without freeing
  // a value twice.
  beginScript_ = RValue(-1.0);
  endScript_ = RValue(-1.0);
  updateScript_ = RValue(-1.0);
}

void CCamera::RecomputeViewProj() {
  ++g_CameraChanges;
  // By the row-vector rule a point goes through the view first and the projection second, hence
  // this order.
  Matrix_Multiply(viewProj_, view_, proj_);
  invViewProj_ = viewProj_;
  viewProjInvertible_ = Matrix_Invert(invViewProj_);
  productsCurrent_ = true;
  const float* p = proj_.m;
  const float* v = view_.m;
  // The flag needs a projection that neither mixes the axes nor divides by depth, and a view whose
  // depth does not change with x or y. A view turned about the z axis still passes.
  ortho_ = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 &&
           p[11] == 0 && v[2] == 0 && v[6] == 0;
}

// The result is about the combined product, not about m alone. The view rectangle is not adapted,
// and a later RebuildMatrices replaces the matrix with a standard one of the same kind.
bool CCamera::SetProjMat(const Matrix44& m) {
  proj_ = m;
  invProj_ = InverseOrCopy(m);
  RecomputeViewProj();
  return viewProjInvertible_;
}

bool CCamera::SetViewMat(const Matrix44& m) {
  view_ = m;
  invView_ = InverseOrCopy(m);
  RecomputeViewProj();
  return viewProjInvertible_;
}

// A camera is rebuilt every frame it is drawn, mostly from the view it had: a pair equal bit
// for bit to the one its products were worked out from keeps them (and its change count),
// and a changed pair works them out once for both.
void CCamera::SetViewAndProj(const Matrix44& view, const Matrix44& proj) {
  // Comparing bits is stricter than comparing floats: 0 and -0 count as different, which costs a
  // recomputation but never keeps an outdated product.
  const bool viewSame = productsCurrent_ && std::memcmp(&view, &view_, sizeof view) == 0;
  const bool projSame = productsCurrent_ && std::memcmp(&proj, &proj_, sizeof proj) == 0;
  if (viewSame && projSame) return;
  if (!viewSame) {
    view_ = view;
    invView_ = InverseOrCopy(view);
  }
  if (!projSame) {
    proj_ = proj;
    invProj_ = InverseOrCopy(proj);
  }
  RecomputeViewProj();
}

void CCamera::RebuildOrtho(float cx, float cy) {
  const float a = angle_ * -kDegToRad;
  // The eye stands 16000 in front of the plane z = 0, and the depth range of 32000 therefore
  // covers z from -16000 to 16000.
  const float from[3] = {cx, cy, -16000.0f}, to[3] = {cx, cy, 0.0f};
  // An angle of 0 gives the up vector (0, 1, 0) and an angle of 90 gives (-1, 0, 0).
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  Matrix44 v, p;
  Matrix_BuildLookAt(v, from, to, up);
  Matrix_BuildOrtho(p, viewWidth_, viewHeight_, 0.0f, 32000.0f);
  SetViewAndProj(v, p);
  rebuild_ = false;
}

void CCamera::RebuildPerspective(float cx, float cy) {
  const float a = angle_ * -kDegToRad;
  // The eye's distance equals the view's width. With a width of 1 at the near distance 1, the
  // plane z = 0 then shows viewWidth_ units across. The width must not be 0, as the aspect ratio
  // divides by it.
  const float from[3] = {cx, cy, -viewWidth_}, to[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  Matrix44 v, p;
  Matrix_BuildLookAt(v, from, to, up);
  Matrix_BuildPerspective(p, 1.0f, -(viewHeight_ / viewWidth_), 1.0f, 32000.0f);
  SetViewAndProj(v, p);
  rebuild_ = false;
}

void CCamera::RebuildMatrices() {
  const float cx = viewX_ + viewWidth_ * 0.5f, cy = viewY_ + viewHeight_ * 0.5f;
  // m[11] carries depth into w, so zero means no perspective. The present projection thus decides
  // which kind is built, and its other values are not kept.
  if (proj_.m[11] == 0)
    RebuildOrtho(cx, cy);
  else
    RebuildPerspective(cx, cy);
}

void CCamera::Apply() {
  if (rebuild_) RebuildMatrices();
  float x, y, w, h, angle = 0;
  if (proj_.m[11] == 0) {
    float l[2], r[2], b[2], t[2];
    // The middles of the four clip edges are taken back into the room. Distances between opposite
    // ones give width and height whatever the rotation, and the inverse view's translation gives
    // the centre.
    Transform(invViewProj_, -1, 0, l);
    Transform(invViewProj_, 1, 0, r);
    Transform(invViewProj_, 0, -1, b);
    Transform(invViewProj_, 0, 1, t);
    w = Length(r[0] - l[0], r[1] - l[1]);
    h = Length(t[0] - b[0], t[1] - b[1]);
    x = invView_.m[12] - w * 0.5f;
    y = invView_.m[13] - h * 0.5f;
    // A view of no height has no direction to take an angle from.
    if (h > 0) {
      const float dx = (t[0] - b[0]) / h, dy = (t[1] - b[1]) / h;
      // Rounding can push dy slightly past 1 or -1, where acos would return NaN.
      double a = std::acos(std::fmax(-1.0, std::fmin(1.0, double(dy))));
      // acos covers only half a turn, and the sign of dx picks the other half: the direction (1,
      // 0) gives 90 degrees and (-1, 0) gives 270.
      if (dx < 0) a = 2 * M_PI - a;
      angle = float(a / (2 * M_PI) * 360.0);
    }
  } else {
    x = 0;
    y = 0;
    // A perspective view has no fixed rectangle in the room, so the whole room counts as visible,
    // or 1 by 1 without a room.
    w = g_RunRoom ? float(g_RunRoom->width) : 1.0f;
    h = g_RunRoom ? float(g_RunRoom->height) : 1.0f;
  }
  GR_SetVisibleRect(x, y, w, h, angle);
  Matrix44 flip, projection;
  Matrix_SetIdentity(flip);
  // The flip in y goes into a local copy, so that proj_ keeps what was set and can be read back or
  // saved.
  flip.m[5] = -1;
  Matrix_Multiply(projection, proj_, flip);
  GR_D3D_SetMatrices(nullptr, &view_, &projection);
}

void CCamera::UpdateFollow() {
  // An update script that runs takes the place of the built-in following; without one the target
  // is followed.
  if (!RunScript(updateScript_)) {
    if (CInstance* inst = FollowTarget(target)) {
      float view[2] = {viewX_, viewY_};
      Camera_FollowStep(inst, view, viewWidth_, viewHeight_, borderX, borderY, speedX, speedY);
      viewX_ = view[0];
      viewY_ = view[1];
      RebuildMatrices();
    }
  }
  // Catches changes the script made to the view, as well as those pending when there is no target.
  // After the rebuild above the flag is already clear.
  if (rebuild_) RebuildMatrices();
}

// True means that a script was set, and UpdateFollow then skips its own following. Undefined,
// unset and -1 count as none.
bool CCamera::RunScript(const RValue& script) {
  const uint32_t kind = script.kind & KIND_MASK;
  if (kind == KIND_UNDEFINED || kind == KIND_UNSET) return false;
  // While the script runs, CurrentEventObject holds the camera's id. The old value is put back
  // afterwards, so calls nested in other events find their own again.
  const int32_t savedObject = CurrentEventObject;
  CurrentEventObject = id_;
  CInstance* self = g_CameraManager.ScriptInstance();
  bool ran = true;
  if (kind == KIND_OBJECT) {
    RValue result;
    RValue method = script;  // the call may replace the camera's script
    VM_CallMethod(self, self, &result, 0, &method, nullptr);
    RValue_Free(&result);
  } else {
    RValue copy = script;
    const int64_t index = Double_TruncInt64(RValue_ToReal(&copy));
    if (index == -1) {
      ran = false;
    } else {
      // A bit in the game header decides whether numbered scripts run as the global object;
      // methods take the script instance regardless. With no instance to run on, nothing is
      // called, yet the script still counts as set.
      CInstance* who = (g_GameHeader.flags & 0x8000) ? GlobalObject_AsSelf() : self;
      if (who) {
        RValue result;
        Script_Perform(int32_t(index), who, who, 0, &result, nullptr);
        RValue_Free(&result);
      }
    }
  }
  CurrentEventObject = savedObject;
  return ran;
}

void CCamera::SetScript(RValue* slot, const RValue& value, const char* caller) {
  Camera_ValidateScriptRef(value, caller);
  // Plain numbers need no collector root, so the proxy is made with the first method and then kept
  // until the resources are released.
  if (IsMethod(value) && !proxy_) proxy_ = new Camera_GCProxy(this);
  // Roots the proxy while the value is moved in; the pop at the end must match this push.
  if (proxy_) GC_PushRoot(proxy_);
  RValue copy;
  // Copied before the slot is freed, because value may be that very slot or share its object.
  RValue_CopyInto(&copy, &value);
  RValue_Free(slot);
  // Moves the copy's bits, and with them its ownership, into the slot; that is why copy is not
  // freed here.
  std::memcpy(static_cast<void*>(slot), &copy, sizeof(RValue));
  // The collector is told of the new reference from the proxy to the method, since a plain memory
  // copy does not show it.
  if (IsMethod(*slot)) GC_WriteBarrier(proxy_, slot->obj);
  if (proxy_) GC_PopRoots(1);
}

// Takes the matrices with their finished products, so nothing is worked out again. Id, follow
// settings and scripts remain this camera's own.
void CCamera::CopyViewFrom(const CCamera& o) {
  proj_ = o.proj_;
  view_ = o.view_;
  viewProj_ = o.viewProj_;
  invProj_ = o.invProj_;
  invView_ = o.invView_;
  invViewProj_ = o.invViewProj_;
  viewProjInvertible_ = o.viewProjInvertible_;
  productsCurrent_ = o.productsCurrent_;
  viewX_ = o.viewX_;
  viewY_ = o.viewY_;
  viewWidth_ = o.viewWidth_;
  viewHeight_ = o.viewHeight_;
  angle_ = o.angle_;
  ++g_CameraChanges;
}

namespace {
int32_t ScriptAsInt(const RValue& v) {
  // A method has no number to save, so it is written as no script and is absent after loading.
  if (IsMethod(v)) return -1;
  RValue copy = v;
  // Any number, NaN and the infinities too, as script numbers become integers.
  return int32_t(uint32_t(Double_TruncInt64(RValue_ToReal(&copy))));
}
void WriteMatrix(BufferValueWriter& w, const Matrix44& m) {
  for (float f : m.m) w.F32(f);
}
void ReadMatrix(BufferValueReader& r, Matrix44& m) {
  for (float& f : m.m) f = r.F32();
}
}  // namespace

// The order is shared with ReadFromBuffer, and the number of values with kRecordValues: 112
// values, 448 bytes. A value added here must be added in both. madeByRoom and keep are not part of
// the record.
void CCamera::WriteToBuffer(IBuffer* buffer) const {
  BufferValueWriter w(buffer);
  w.S32(id_);
  for (const Matrix44* m : {&proj_, &view_, &viewProj_, &invProj_, &invView_, &invViewProj_})
    WriteMatrix(w, *m);
  for (float f :
       {viewX_, viewY_, viewWidth_, viewHeight_, speedX, speedY, borderX, borderY, angle_})
    w.F32(f);
  w.S32(target);
  w.S32(ScriptAsInt(beginScript_));
  w.S32(ScriptAsInt(endScript_));
  w.S32(ScriptAsInt(updateScript_));
  w.S32(ortho_ ? 1 : 0);
  w.S32(rebuild_ ? 1 : 0);
}

bool CCamera::ReadFromBuffer(IBuffer* buffer) {
  BufferValueReader r(buffer);
  id_ = r.S32();
  for (Matrix44* m : {&proj_, &view_, &viewProj_, &invProj_, &invView_, &invViewProj_})
    ReadMatrix(r, *m);
  // The products come from the record as they were saved: the next rebuild works them out.
  productsCurrent_ = false;
  for (float* f :
       {&viewX_, &viewY_, &viewWidth_, &viewHeight_, &speedX, &speedY, &borderX, &borderY, &angle_})
    *f = r.F32();
  target = r.S32();
  for (RValue* s : {&beginScript_, &endScript_, &updateScript_}) {
    // The old value is released before it is overwritten; scripts come back as plain numbers.
    RValue_Free(s);
    *s = RValue(double(r.S32()));
  }
  ortho_ = r.S32() != 0;
  rebuild_ = r.S32() != 0;
  ++g_CameraChanges;
  return r.ok();
}

// ---- CCameraManager ----------------------------------------------------------------

CCameraManager::CCameraManager() {
  Grow(1);
}

CCameraManager::~CCameraManager() {
  // At exit the cameras' script values are plain numbers or already unreachable.
  for (int32_t i = 0; i < capacity_; ++i) delete table_[i];
  delete[] table_;
}

void CCameraManager::Grow(int32_t newCapacity) {
  // The parentheses zero the new array, and a null entry is what marks a slot as free. Only
  // pointers move, so cameras keep their addresses while pointers into the table do not survive.
  // The new capacity must not be below the old one.
  auto** t = new CCamera*[size_t(newCapacity)]();
  for (int32_t i = 0; i < capacity_; ++i) t[i] = table_[i];
  delete[] table_;
  table_ = t;
  capacity_ = newCapacity;
}

int32_t CCameraManager::FirstFreeSlot() {
  const int32_t hint = freeHint_ < 0 ? 0 : freeHint_;
  for (int32_t i = hint; i < capacity_; ++i)
    if (!table_[i]) return i;
  // The new slot is never below the hint: the room-end sweep starts there, so a room
  // camera made below it would never be removed.
  const int32_t slot = capacity_ > hint ? capacity_ : hint;
  // With a capacity of 4 and a hint of 10 the slot is 10, and the size doubles from 8 to 16 to
  // hold it.
  int32_t grown = capacity_ > 0 ? capacity_ * 2 : 1;
  while (grown <= slot) grown *= 2;
  Grow(grown);
  return slot;
}

CCamera* CCameraManager::CreateCamera() {
  auto* c = new CCamera();
  const int32_t slot = FirstFreeSlot();
  table_[slot] = c;
  c->id_ = slot;
  // The new camera is usually asked for next, and this lets GetCamera find it without a search.
  lastHit_ = slot;
  ++g_CameraChanges;
  return c;
}

CCamera* CCameraManager::CreateCameraFromView(const RoomView& v) {
  CCamera* c = CreateCamera();
  c->viewX_ = v.viewX;
  c->viewY_ = v.viewY;
  c->viewWidth_ = v.viewWidth;
  c->viewHeight_ = v.viewHeight;
  c->speedX = float(v.hspeed);
  c->speedY = float(v.vspeed);
  c->borderX = float(v.hborder);
  c->borderY = float(v.vborder);
  c->angle_ = 0;
  c->target = v.object;
  // A room view has no matrices of its own, so the camera starts orthographic about the view's
  // centre, with the angle set just above.
  c->RebuildOrtho(v.viewX + v.viewWidth * 0.5f, v.viewY + v.viewHeight * 0.5f);
  return c;
}

CCamera* CCameraManager::DuplicateCamera(int32_t id) {
  CCamera* src = GetCamera(id);
  if (!src) return nullptr;
  CCamera* c = CreateCamera();
  c->viewX_ = src->viewX_;
  c->viewY_ = src->viewY_;
  c->viewWidth_ = src->viewWidth_;
  c->viewHeight_ = src->viewHeight_;
  c->speedX = src->speedX;
  c->speedY = src->speedY;
  c->borderX = src->borderX;
  c->borderY = src->borderY;
  c->angle_ = src->angle_;
  c->target = src->target;
  c->SetBeginScript(src->beginScript_);
  c->SetEndScript(src->endScript_);
  c->SetUpdateScript(src->updateScript_);
  // Matrices set by hand do not follow from the view rectangle, so they are carried over as they
  // are and not rebuilt.
  const Matrix44 view = src->view_, proj = src->proj_;
  c->SetViewMat(view);
  c->SetProjMat(proj);
  // Whatever the source was, the copy belongs to the room and goes at its end unless keep is set.
  c->madeByRoom = true;
  c->keep = src->keep;
  return c;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  // The remembered slot may have been emptied or filled again since, so its range, its camera and
  // the id are all checked.
  if (lastHit_ >= 0 && lastHit_ < capacity_ && table_[lastHit_] && table_[lastHit_]->id_ == id)
    return table_[lastHit_];
  for (CCamera* v : viewCameras_)
    if (v && v->id_ == id) return v;
  if (id == -1) return nullptr;
  for (int32_t i = 0; i < capacity_; ++i)
    if (table_[i] && table_[i]->id_ == id) {
      lastHit_ = i;
      return table_[i];
    }
  return nullptr;
}

// Unlike GetCamera this looks only in the table and returns the slot, which RemoveCamera needs to
// clear the entry.
int32_t CCameraManager::FindCameraIndex(int32_t id) {
  if (id == -1) return -1;
  if (lastHit_ >= 0 && lastHit_ < capacity_ && table_[lastHit_] && table_[lastHit_]->id_ == id)
    return lastHit_;
  for (int32_t i = 0; i < capacity_; ++i)
    if (table_[i] && table_[i]->id_ == id) {
      lastHit_ = i;
      return i;
    }
  return -1;
}

void CCameraManager::RemoveCamera(int32_t id) {
  const int32_t index = FindCameraIndex(id);
  if (index < 0) return;
  CCamera* c = table_[index];
  // Every borrowed pointer is dropped before the camera is deleted. The refresh at the end does
  // nothing without a running room, so it cannot be relied on for this.
  if (active_ == c) active_ = nullptr;
  for (CCamera*& v : viewCameras_)
    if (v == c) v = nullptr;
  delete c;  // releases its resources first
  table_[index] = nullptr;
  ++g_CameraChanges;
  if (lastHit_ == index) lastHit_ = -1;
  RefreshViewCameras();
}

// The table takes ownership of the camera. An index of -1 picks a free slot; a given index
// replaces the camera there, which must not be the one passed in.
void CCameraManager::InsertCamera(CCamera* camera, int32_t index) {
  if (!camera) return;
  if (index == -1) {
    const int32_t slot = FirstFreeSlot();
    table_[slot] = camera;
    camera->id_ = slot;
    lastHit_ = slot;
    ++g_CameraChanges;
    return;
  }
  if (index < 0) return;
  // With a capacity of 4, index 5 doubles the table to 8, while index 20 lies beyond that and
  // makes it 36.
  if (index >= capacity_) Grow(capacity_ * 2 > index ? capacity_ * 2 : index + 16);
  if (table_[index]) {
    CCamera* old = table_[index];
    if (active_ == old) active_ = nullptr;
    for (CCamera*& v : viewCameras_)
      if (v == old) v = nullptr;
    delete old;
    table_[index] = nullptr;
    if (lastHit_ == index) lastHit_ = -1;
  }
  table_[index] = camera;
  camera->id_ = index;
  ++g_CameraChanges;
}

void CCameraManager::RefreshViewCameras() {
  if (!g_RunRoom) return;
  ++g_CameraChanges;
  viewCameras_[0] = nullptr;
  for (int i = 1; i < 9; ++i) viewCameras_[i] = nullptr;
  // Searches the table and not through GetCamera, which would consult the very view slots being
  // filled here.
  auto find = [this](int32_t id) -> CCamera* {
    if (id == -1) return nullptr;
    const int32_t index = FindCameraIndex(id);
    return index >= 0 ? table_[index] : nullptr;
  };
  viewCameras_[0] = find(g_DefaultCameraId);
  // View i of the room goes to slot i + 1, because slot 0 belongs to the default camera.
  for (int i = 0; i < kRoomSlots; ++i)
    viewCameras_[i + 1] = g_RunRoom->views[i] ? find(g_RunRoom->views[i]->camera) : nullptr;
}

void CCameraManager::BeginRoom() {
  if (!scriptInstance_) scriptInstance_ = new CInstance(0, 0, 0, g_ObjectNextIndex, false);
  RefreshViewCameras();
}

void CCameraManager::RemoveRoomCameras() {
  if (scriptInstance_) {
    // With the collector running, letting go of the pointer is enough; without it the instance has
    // to be deleted here.
    if (!GC_IsEnabled()) delete scriptInstance_;
    scriptInstance_ = nullptr;
  }
  // Slots below the hint are outside the sweep, so cameras there outlast the room whatever their
  // flags say.
  const int32_t from = freeHint_ < 0 ? 0 : freeHint_;
  for (int32_t i = from; i < capacity_; ++i) {
    CCamera* c = table_[i];
    if (c && c->madeByRoom && !c->keep) RemoveCamera(c->id_);
  }
  // Done last, because each RemoveCamera refreshes these slots from the room's views.
  for (CCamera*& v : viewCameras_) v = nullptr;
  ++g_CameraChanges;
}

// Unlike the sweep at the end of a room this takes every camera, kept ones included. The table's
// size and the hint stay.
void CCameraManager::Clear() {
  for (int32_t i = 0; i < capacity_; ++i) {
    delete table_[i];
    table_[i] = nullptr;
  }
  active_ = nullptr;
  if (scriptInstance_ && !GC_IsEnabled()) delete scriptInstance_;
  scriptInstance_ = nullptr;
  lastHit_ = -1;
  for (CCamera*& v : viewCameras_) v = nullptr;
  ++g_CameraChanges;
}

int32_t CCameraManager::Count() const {
  int32_t n = 0;
  for (int32_t i = 0; i < capacity_; ++i) n += table_[i] != nullptr;
  return n;
}

void CCameraManager::WriteToBuffer(IBuffer* buffer) const {
  BufferValueWriter w(buffer);
  // The section holds the slot count, then for each slot a 1 followed by its record, or just a 0.
  // Three slots with one camera take 4 + 12 + 448 = 464 bytes.
  w.S32(capacity_);
  for (int32_t i = 0; i < capacity_; ++i) {
    w.S32(table_[i] ? 1 : 0);
    if (table_[i]) table_[i]->WriteToBuffer(buffer);
  }
}

namespace {
// Values in one camera record: id, six matrices, nine floats, target, three scripts and
// two flags, each 4 bytes.
constexpr int kRecordValues = 1 + 6 * 16 + 9 + 1 + 3 + 2;
// The largest camera id a saved game may carry: the table grows to it.
constexpr int32_t kMaxSavedCameraId = 1 << 20;

// Walks the section from the buffer's cursor; the ids found go to `ids` when given.
bool WalkSection(IBuffer* buffer, std::vector<int32_t>* ids) {
  BufferValueReader r(buffer);
  const int32_t slots = r.S32();
  // Each slot needs at least its 4-byte flag, so a count too large for the buffer is refused
  // before the loop.
  if (!r.ok() || slots < 0 || !r.Count(slots, 4)) return false;
  for (int32_t i = 0; i < slots; ++i) {
    const int32_t present = r.S32();
    if (!r.ok()) return false;
    if (present == 0) continue;
    if (!r.Count(1, int64_t(kRecordValues) * 4)) return false;
    const int32_t id = r.S32();
    // The remaining values are only stepped over, which brings the cursor to the next slot's flag.
    for (int k = 1; k < kRecordValues; ++k) r.S32();
    // InsertCamera grows the table to fit the id, so the limit also bounds the memory a file can
    // ask for.
    if (!r.ok() || id < 0 || id > kMaxSavedCameraId) return false;
    if (ids) ids->push_back(id);
  }
  return true;
}
}  // namespace

bool CCameraManager::CheckBuffer(IBuffer* buffer) {
  return WalkSection(buffer, nullptr);
}

bool CCameraManager::ReadFromBuffer(IBuffer* buffer) {
  const int64_t start = buffer->Tell();
  std::vector<int32_t> ids;
  // The whole section is walked before a camera is removed, so a refused file leaves the present
  // ones in place.
  if (!WalkSection(buffer, &ids)) {
    std::fprintf(stderr, "Saved game refused: its camera records do not fit the file\n");
    return false;
  }
  buffer->Seek(start);
  for (int32_t i = 0; i < capacity_; ++i)
    if (table_[i]) RemoveCamera(table_[i]->id_);
  BufferValueReader r(buffer);
  const int32_t slots = r.S32();
  for (int32_t i = 0; i < slots; ++i) {
    if (r.S32() == 0) continue;
    auto* c = new CCamera();
    c->ReadFromBuffer(buffer);
    // The saved id decides the slot, not the position in the section. Should two records share an
    // id, the later one replaces the earlier.
    InsertCamera(c, c->id_);
  }
  return true;
}
