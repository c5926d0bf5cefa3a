// Cameras: a view rectangle in room units with an angle, the view and projection
// matrices built from it, optional following of an instance or object and three
// scripts; and the camera manager, which owns every camera in a table indexed by id,
// the nine view cameras of the current room (the default camera first) and the dummy
// instance camera scripts run on.
#pragma once
#include <cstdint>

#include "core/rvalue.h"
#include "gfx/matrices.h"

class CInstance;
class IBuffer;
class Camera_GCProxy;

// Bumped by every change that can change what a camera id gives as its matrices: a camera's
// view, projection or view rectangle set or rebuilt, its rebuild flagged, a camera made,
// destroyed, loaded or put in the table, a room view given its camera. A position worked out
// through the cameras is kept while it stands.
inline uint32_t g_CameraChanges = 0;

class CCamera {
 public:
  CCamera();
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  void Apply();
  void RebuildMatrices();
  void RebuildOrtho(float cx, float cy);
  void RebuildPerspective(float cx, float cy);
  void UpdateFollow();
  bool RunScript(const RValue& script);
  bool RunBeginScript() { return RunScript(beginScript_); }
  bool RunEndScript() { return RunScript(endScript_); }

  // Each answers whether the inverse view x projection exists.
  bool SetProjMat(const Matrix44& m);
  bool SetViewMat(const Matrix44& m);

  // Raise "<built-in> :: invalid script reference" for a value that is no script.
  void SetBeginScript(const RValue& v) { SetScript(&beginScript_, v, "camera_set_begin_script"); }
  void SetEndScript(const RValue& v) { SetScript(&endScript_, v, "camera_set_end_script"); }
  void SetUpdateScript(const RValue& v) {
    SetScript(&updateScript_, v, "camera_set_update_script");
  }
  const RValue& BeginScript() const { return beginScript_; }
  const RValue& EndScript() const { return endScript_; }
  const RValue& UpdateScript() const { return updateScript_; }

  void SetViewX(float v) { SetViewValue(&viewX_, v); }
  void SetViewY(float v) { SetViewValue(&viewY_, v); }
  void SetViewWidth(float v) { SetViewValue(&viewWidth_, v); }
  void SetViewHeight(float v) { SetViewValue(&viewHeight_, v); }
  void SetViewAngle(float v) { SetViewValue(&angle_, v); }
  int32_t GetID() const { return id_; }
  float GetViewX() const { return viewX_; }
  float GetViewY() const { return viewY_; }
  float GetViewWidth() const { return viewWidth_; }
  float GetViewHeight() const { return viewHeight_; }
  float GetViewAngle() const { return angle_; }
  void GetProjMat(Matrix44& out) const { out = proj_; }
  void GetViewMat(Matrix44& out) const { out = view_; }
  void GetViewProjMat(Matrix44& out) const { out = viewProj_; }
  void GetInvViewProjMat(Matrix44& out) const { out = invViewProj_; }
  const Matrix44& InvView() const { return invView_; }
  bool IsOrthoProjection() const { return ortho_; }
  bool NeedsViewRebuild() const { return rebuild_; }
  void MarkRebuild() {
    rebuild_ = true;
    ++g_CameraChanges;
  }

  void CopyViewFrom(const CCamera& other);
  void ReleaseResources();

  void WriteToBuffer(IBuffer* buffer) const;
  // Reads a record in the order it is written; false when the stream ran short.
  bool ReadFromBuffer(IBuffer* buffer);

  // Follow settings and the room marks.
  float speedX = 0, speedY = 0, borderX = 0, borderY = 0;
  int32_t target = -1;
  bool madeByRoom = false;
  bool keep = false;

 private:
  friend class CCameraManager;
  friend class Camera_GCProxy;
  void SetScript(RValue* slot, const RValue& value, const char* caller);
  void RecomputeViewProj();
  void SetViewAndProj(const Matrix44& view, const Matrix44& proj);
  void SetViewValue(float* field, float v) {
    *field = v;
    ++g_CameraChanges;
  }

  Camera_GCProxy* proxy_ = nullptr;
  Matrix44 proj_, view_, viewProj_, invProj_, invView_, invViewProj_;
  float viewX_ = 0, viewY_ = 0, viewWidth_ = 0, viewHeight_ = 0;
  float angle_ = 0;
  int32_t id_ = -1;
  RValue beginScript_{-1.0}, endScript_{-1.0}, updateScript_{-1.0};
  bool ortho_ = true;
  bool rebuild_ = false;
  // Whether viewProj_ inverted, and whether the products are those of view_ and proj_.
  bool viewProjInvertible_ = false;
  bool productsCurrent_ = false;
};

struct RoomView;

class CCameraManager {
 public:
  CCameraManager();
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  CCamera* CreateCamera();
  // The view entry of the game file (its 14 words; see the room reader).
  CCamera* CreateCameraFromView(const RoomView& view);
  CCamera* DuplicateCamera(int32_t id);
  CCamera* GetCamera(int32_t id);
  int32_t FindCameraIndex(int32_t id);
  CCamera* GetActiveCamera() const { return active_; }
  void SetActiveCamera(int32_t id) { active_ = GetCamera(id); }
  void InsertCamera(CCamera* camera, int32_t index);
  void RemoveCamera(int32_t id);
  void RemoveRoomCameras();
  void BeginRoom();
  void RefreshViewCameras();
  void Clear();
  void WriteToBuffer(IBuffer* buffer) const;
  // Checks the whole section first (counts and ids within what the buffer holds); a
  // section that does not fit is refused with nothing changed.
  bool ReadFromBuffer(IBuffer* buffer);
  // Reads past the section without changing anything; false when it does not fit.
  static bool CheckBuffer(IBuffer* buffer);

  CInstance* ScriptInstance() const { return scriptInstance_; }
  int32_t Capacity() const { return capacity_; }
  int32_t FreeHint() const { return freeHint_; }
  void SetFreeHint(int32_t hint) { freeHint_ = hint; }
  int32_t LastHit() const { return lastHit_; }
  CCamera* ViewCamera(int i) const { return viewCameras_[i]; }
  // Cameras in the table.
  int32_t Count() const;
  // The table slot (null when empty or outside the table), for iteration.
  CCamera* Slot(int32_t index) const {
    return index >= 0 && index < capacity_ ? table_[index] : nullptr;
  }

 private:
  int32_t FirstFreeSlot();
  void Grow(int32_t newCapacity);
  void FreeTable();

  CCamera* active_ = nullptr;
  CInstance* scriptInstance_ = nullptr;
  CCamera** table_ = nullptr;
  CCamera* viewCameras_[9] = {};
  int32_t capacity_ = 0;
  int32_t freeHint_ = 0;
  int32_t lastHit_ = -1;
};

extern CCameraManager g_CameraManager;
// The default camera's id (-1 none), set by GR_CreateDefaultCamera.
extern int32_t g_DefaultCameraId;

// Checks a value stored as a camera or layer script: a number, integer, boolean or method;
// anything else raises "<caller> :: invalid script reference".
void Camera_ValidateScriptRef(const RValue& value, const char* caller);

// One step of following: the view start (x, y) of a w x h view moves so that the
// instance stays inside the borders, clamped to the room and limited by the speeds (a
// negative speed is unlimited). The instance's bounding box is refreshed first.
void Camera_FollowStep(CInstance* instance, float view[2], float w, float h, float borderX,
                       float borderY, float speedX, float speedY);

// The camera's inverse view x projection (m[row * 4 + column]), its matrices rebuilt first
// when it is flagged for a rebuild; false when there is no such camera.
bool Camera_InverseViewProjection(int32_t id, float m[16]);

// Registers the camera and view built-ins.
void Camera_RegisterFunctions();
