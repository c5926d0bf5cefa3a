// The camera built-ins and the view built-ins over the current room's view variables.
#include <cstring>

#include "core/builtin_signature.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "gfx/real_array.h"
#include "room/camera.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace {

// Gives scripts their functions for making, changing and reading cameras, and for reading and
// writing the room's view variables. Most camera functions begin in ArgCamera, which sets the
// result to -1, checks the argument count and looks the id up in g_CameraManager; an id without a
// camera ends the call with that -1. Changes to the view rectangle only store values and flag the
// camera, and the functions that read or replace a matrix carry out the flagged rebuild first. The
// view functions bypass the cameras and go by name through the built-in variable table.
// Camera_RegisterFunctions ties every routine to its script name.
void CheckArgs(int argc, int wanted, const char* name) {
  if (argc != wanted) VM_ThrowError("%s() - wrong number of arguments", name);
}

// The camera of the first argument after the count check; the result is -1 already.
CCamera* ArgCamera(RValue& r, int argc, RValue* a, int wanted, const char* name) {
  // Set before anything can raise or fail. Setters never write the result again, so they give -1
  // on success too.
  r = RValue(-1.0);
  // The count must match exactly, so surplus arguments raise as well. It is checked before a[0] is
  // read, since a call without arguments has no first one.
  CheckArgs(argc, wanted, name);
  return g_CameraManager.GetCamera(VXGetInt32(a, 0));
}

// Entries keep their storage order, entry k of the matrix becoming entry k of the script's array,
// the same order in which ArgMatrix reads one.
void ReturnMatrix(RValue& r, const Matrix44& m) {
  double values[16];
  for (int i = 0; i < 16; ++i) values[i] = m.m[i];
  Graphics_ReturnRealArrayOf(r, 16, values);
}

// The 16 entries of the array argument; raises the built-in's errors otherwise.
Matrix44 ArgMatrix(RValue* a, int i, const char* name) {
  RValue* v = &a[i];
  // The kind is masked before the comparison, and the pointer is tested too because the length is
  // read through it next. The code below relies on VM_ThrowError not returning.
  if ((v->kind & KIND_MASK) != KIND_ARRAY || !v->arr)
    VM_ThrowError("%s() - array invalid (has it been created properly?)", name);
  // A longer array is refused as well, not cut to its first 16 entries.
  if (Array_Length(v->arr) != 16) VM_ThrowError("%s() - must be 16 entries in array", name);
  Matrix44 m;
  // Script numbers are narrowed to float here, so a value such as 0.1 is stored as the nearest
  // float.
  for (int k = 0; k < 16; ++k) m.m[k] = float(RValue_ToReal(Array_Entry(v->arr, k)));
  return m;
}

KV_BUILTIN(F_CameraCreate) {
  result = RValue(-1.0);
  if (argc != 0) VM_ThrowError("camera_create() - doesn't take any arguments");
  result = RValue(double(g_CameraManager.CreateCamera()->GetID()));
}

// Arguments after the fourth are optional from the right. With six, the angle and target come from
// the script, the speeds become -1 and the borders 0.
KV_BUILTIN(F_CameraCreateView) {
  result = RValue(-1.0);
  if (argc < 4) VM_ThrowError("camera_create_view() - must have at least 4 arguments");
  CCamera* c = g_CameraManager.CreateCamera();
  result = RValue(double(c->GetID()));
  c->SetViewX(VXGetFloat(args, 0));
  c->SetViewY(VXGetFloat(args, 1));
  c->SetViewWidth(VXGetFloat(args, 2));
  c->SetViewHeight(VXGetFloat(args, 3));
  c->SetViewAngle(argc > 4 ? VXGetFloat(args, 4) : 0.0f);
  c->target = argc > 5 ? VXGetInt32(args, 5) : -1;
  // A negative speed means unlimited following. It has to be written out because the speed fields
  // of a CCamera start at 0.
  c->speedX = argc > 6 ? VXGetFloat(args, 6) : -1.0f;
  c->speedY = argc > 7 ? VXGetFloat(args, 7) : -1.0f;
  c->borderX = argc > 8 ? VXGetFloat(args, 8) : 0.0f;
  c->borderY = argc > 9 ? VXGetFloat(args, 9) : 0.0f;
  // The matrices are built at once instead of being flagged. RebuildOrtho takes the centre while
  // the camera stores the start of its view, hence the half sizes: x 100 with width 640 gives a
  // centre of 420.
  c->RebuildOrtho(c->GetViewX() + c->GetViewWidth() * 0.5f,
                  c->GetViewY() + c->GetViewHeight() * 0.5f);
}

KV_BUILTIN(F_CameraDestroy) {
  CCamera* c = ArgCamera(result, argc, args, 1, "camera_destroy");
  if (!c) return;
  // The manager keeps the active camera as a plain pointer, so it is let go before the removal and
  // not left pointing at a camera that is out of the table.
  if (g_CameraManager.GetActiveCamera() == c) g_CameraManager.SetActiveCamera(-1);
  g_CameraManager.RemoveCamera(c->GetID());
}

KV_BUILTIN(F_CameraApply) {
  if (CCamera* c = ArgCamera(result, argc, args, 1, "camera_apply")) c->Apply();
}

KV_BUILTIN(F_CameraGetActive) {
  CCamera* c = g_CameraManager.GetActiveCamera();
  result = RValue(double(c ? c->GetID() : -1));
}

KV_BUILTIN(F_CameraGetDefault) {
  // The stored id is looked up instead of being returned directly, so a default camera that is no
  // longer in the table gives -1 and not a stale id.
  CCamera* c = g_CameraManager.GetCamera(g_DefaultCameraId);
  result = RValue(double(c ? c->GetID() : -1));
}

KV_BUILTIN(F_CameraSetDefault) {
  // Unlike its neighbours, this one ignores a missing argument without raising and never writes
  // the result. An id that finds no camera leaves the default as it was.
  if (argc < 1) return;
  if (CCamera* c = g_CameraManager.GetCamera(VXGetInt32(args, 0))) g_DefaultCameraId = c->GetID();
}

KV_BUILTIN(F_CameraSetViewMat) {
  CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_view_mat");
  if (!c) return;
  // Read before the camera is touched, so a bad array raises with the camera unchanged. With an
  // unknown camera id the array is not looked at.
  const Matrix44 m = ArgMatrix(args, 1, "camera_set_view_mat");
  // A pending rebuild must happen before the store. Left flagged, for instance by
  // camera_set_view_pos, it would later build the matrices from the rectangle and overwrite the
  // one given here.
  if (c->NeedsViewRebuild()) c->RebuildMatrices();
  c->SetViewMat(m);
}

KV_BUILTIN(F_CameraSetProjMat) {
  CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_proj_mat");
  if (!c) return;
  const Matrix44 m = ArgMatrix(args, 1, "camera_set_proj_mat");
  // Same order as for the view matrix. The rebuild also brings the view matrix up to the latest
  // rectangle, leaving just the projection to be replaced.
  if (c->NeedsViewRebuild()) c->RebuildMatrices();
  c->SetProjMat(m);
}

// The three script setters pass the argument on as an RValue, not as an integer, because a method
// is accepted as well as a number.
KV_BUILTIN(F_CameraSetUpdateScript) {
  if (CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_update_script"))
    c->SetUpdateScript(args[1]);
}
KV_BUILTIN(F_CameraSetBeginScript) {
  if (CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_begin_script"))
    c->SetBeginScript(args[1]);
}
KV_BUILTIN(F_CameraSetEndScript) {
  if (CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_end_script"))
    c->SetEndScript(args[1]);
}

KV_BUILTIN(F_CameraSetViewPos) {
  if (CCamera* c = ArgCamera(result, argc, args, 3, "camera_set_view_pos")) {
    c->SetViewX(VXGetFloat(args, 1));
    c->SetViewY(VXGetFloat(args, 2));
    // The setters above store numbers without touching the matrices; without this flag those would
    // stay at the old position. One flag covers both coordinates.
    c->MarkRebuild();
  }
}
KV_BUILTIN(F_CameraSetViewSize) {
  if (CCamera* c = ArgCamera(result, argc, args, 3, "camera_set_view_size")) {
    c->SetViewWidth(VXGetFloat(args, 1));
    c->SetViewHeight(VXGetFloat(args, 2));
    // The position is kept, so the view's centre moves: at x 0, going from width 640 to 320 shifts
    // it from 320 to 160.
    c->MarkRebuild();
  }
}
// Speeds and borders matter to following alone and not to the matrices, so no rebuild is flagged
// here or in the border setter.
KV_BUILTIN(F_CameraSetViewSpeed) {
  if (CCamera* c = ArgCamera(result, argc, args, 3, "camera_set_view_speed")) {
    c->speedX = VXGetFloat(args, 1);
    c->speedY = VXGetFloat(args, 2);
  }
}
KV_BUILTIN(F_CameraSetViewBorder) {
  if (CCamera* c = ArgCamera(result, argc, args, 3, "camera_set_view_border")) {
    c->borderX = VXGetFloat(args, 1);
    c->borderY = VXGetFloat(args, 2);
  }
}
KV_BUILTIN(F_CameraSetViewAngle) {
  if (CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_view_angle")) {
    c->SetViewAngle(VXGetFloat(args, 1));
    c->MarkRebuild();
  }
}
KV_BUILTIN(F_CameraSetViewTarget) {
  if (CCamera* c = ArgCamera(result, argc, args, 2, "camera_set_view_target"))
    c->target = VXGetInt32(args, 1);
}

KV_BUILTIN(F_CameraGetViewMat) {
  CCamera* c = ArgCamera(result, argc, args, 1, "camera_get_view_mat");
  if (!c) return;
  // Brings the matrices up to date, so a script that has just moved the camera reads the new view
  // and not the previous one.
  if (c->NeedsViewRebuild()) c->RebuildMatrices();
  Matrix44 m;
  c->GetViewMat(m);
  ReturnMatrix(result, m);
}

KV_BUILTIN(F_CameraGetProjMat) {
  CCamera* c = ArgCamera(result, argc, args, 1, "camera_get_proj_mat");
  if (!c) return;
  if (c->NeedsViewRebuild()) c->RebuildMatrices();
  Matrix44 p, flip, applied;
  c->GetProjMat(p);
  Matrix_SetIdentity(flip);
  // Negating the second diagonal entry turns the y axis over in the matrix handed to the script: a
  // stored m[5] of 0.5 is returned as -0.5. The product goes into its own matrix, so the camera's
  // projection is unchanged.
  flip.m[5] = -1;
  Matrix_Multiply(applied, p, flip);
  ReturnMatrix(result, applied);
}

// The result already holds the -1 from ArgCamera and is released before being written over.
// Copying the whole value lets a method come back as a method.
void CopyScript(RValue& r, const RValue& script) {
  RValue_Free(&r);
  RValue_CopyInto(&r, &script);
}
KV_BUILTIN(F_CameraGetUpdateScript) {
  if (CCamera* c = ArgCamera(result, argc, args, 1, "camera_get_update_script"))
    CopyScript(result, c->UpdateScript());
}
KV_BUILTIN(F_CameraGetBeginScript) {
  if (CCamera* c = ArgCamera(result, argc, args, 1, "camera_get_begin_script"))
    CopyScript(result, c->BeginScript());
}
KV_BUILTIN(F_CameraGetEndScript) {
  if (CCamera* c = ArgCamera(result, argc, args, 1, "camera_get_end_script"))
    CopyScript(result, c->EndScript());
}

// The number getters share one shape: the camera, then one of its values.
#define KV_CAMERA_GETTER(fn, script, expr)                                                    \
  KV_BUILTIN(fn) {                                                                            \
    if (CCamera* c = ArgCamera(result, argc, args, 1, script)) result = RValue(double(expr)); \
  }
// The last macro argument is evaluated where c is the camera found, so it must use that name. A
// stored -1, such as a target of none, reads the same as the answer for an unknown camera.
KV_CAMERA_GETTER(F_CameraGetViewX, "camera_get_view_x", c->GetViewX())
KV_CAMERA_GETTER(F_CameraGetViewY, "camera_get_view_y", c->GetViewY())
KV_CAMERA_GETTER(F_CameraGetViewWidth, "camera_get_view_width", c->GetViewWidth())
KV_CAMERA_GETTER(F_CameraGetViewHeight, "camera_get_view_height", c->GetViewHeight())
KV_CAMERA_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", c->speedX)
KV_CAMERA_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", c->speedY)
KV_CAMERA_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", c->borderX)
KV_CAMERA_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", c->borderY)
KV_CAMERA_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", c->GetViewAngle())
KV_CAMERA_GETTER(F_CameraGetViewTarget, "camera_get_view_target", c->target)
#undef KV_CAMERA_GETTER

// ---- Views: the built-in view variables of the current room ----

void ViewGet(RValue& r, CInstance* self, RValue* a, const char* variable) {
  // An unknown variable name leaves the result untouched. Otherwise the first script argument, the
  // view number, serves as the index into the variable.
  const int index = Variable_BuiltIn_Find(variable);
  if (index < 0) return;
  Variable_BuiltIn_Get(self, index, VXGetInt32(a, 0), &r);
}

void ViewSet(CInstance* self, RValue* a, const char* variable) {
  const int index = Variable_BuiltIn_Find(variable);
  BuiltinVariableRecord* record = index >= 0 ? Variable_BuiltIn_GetRecord(index) : nullptr;
  // A variable without a setter cannot be written, and the call then does nothing and raises no
  // error.
  if (!record || !record->setter) return;
  // The setter gets a fresh real made from the second argument, not the script's own value.
  RValue value(RValue_ToReal(&a[1]));
  record->setter(self, VXGetInt32(a, 0), &value);
}

#define KV_VIEW_PAIR(getter, setter, variable) \
  KV_BUILTIN(getter) {                         \
    ViewGet(result, self, args, variable);     \
  }                                            \
  KV_BUILTIN(setter) {                         \
    ViewSet(self, args, variable);             \
  }
// Because each pair goes through the variable's own record, view_set_camera runs the setter
// registered for view_camera, with whatever that setter does besides storing.
KV_VIEW_PAIR(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
KV_VIEW_PAIR(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
KV_VIEW_PAIR(F_ViewGetXport, F_ViewSetXport, "view_xport")
KV_VIEW_PAIR(F_ViewGetYport, F_ViewSetYport, "view_yport")
KV_VIEW_PAIR(F_ViewGetWport, F_ViewSetWport, "view_wport")
KV_VIEW_PAIR(F_ViewGetHport, F_ViewSetHport, "view_hport")
KV_VIEW_PAIR(F_ViewGetSurfaceId, F_ViewSetSurfaceId, "view_surface_id")
#undef KV_VIEW_PAIR

}  // namespace

void Camera_RegisterFunctions() {
  struct Entry {
    const char* name;
    TBuiltinRoutine routine;
    int count;
  };
  // The count in a row has to agree with the one its routine passes to ArgCamera, as 3 does for
  // camera_set_view_pos. For camera_create_view the 4 is the minimum, as its routine reads up to
  // ten.
  static const Entry kFunctions[] = {
      {"camera_create", F_CameraCreate, 0},
      {"camera_create_view", F_CameraCreateView, 4},
      {"camera_destroy", F_CameraDestroy, 1},
      {"camera_apply", F_CameraApply, 1},
      {"camera_get_active", F_CameraGetActive, 0},
      {"camera_get_default", F_CameraGetDefault, 0},
      {"camera_set_default", F_CameraSetDefault, 1},
      {"camera_set_view_mat", F_CameraSetViewMat, 2},
      {"camera_set_proj_mat", F_CameraSetProjMat, 2},
      {"camera_set_update_script", F_CameraSetUpdateScript, 2},
      {"camera_set_begin_script", F_CameraSetBeginScript, 2},
      {"camera_set_end_script", F_CameraSetEndScript, 2},
      {"camera_set_view_pos", F_CameraSetViewPos, 3},
      {"camera_set_view_size", F_CameraSetViewSize, 3},
      {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
      {"camera_set_view_border", F_CameraSetViewBorder, 3},
      {"camera_set_view_angle", F_CameraSetViewAngle, 2},
      {"camera_set_view_target", F_CameraSetViewTarget, 2},
      {"camera_get_view_mat", F_CameraGetViewMat, 1},
      {"camera_get_proj_mat", F_CameraGetProjMat, 1},
      {"camera_get_update_script", F_CameraGetUpdateScript, 1},
      {"camera_get_begin_script", F_CameraGetBeginScript, 1},
      {"camera_get_end_script", F_CameraGetEndScript, 1},
      {"camera_get_view_x", F_CameraGetViewX, 1},
      {"camera_get_view_y", F_CameraGetViewY, 1},
      {"camera_get_view_width", F_CameraGetViewWidth, 1},
      {"camera_get_view_height", F_CameraGetViewHeight, 1},
      {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
      {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
      {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
      {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
      {"camera_get_view_angle", F_CameraGetViewAngle, 1},
      {"camera_get_view_target", F_CameraGetViewTarget, 1},
      {"view_get_camera", F_ViewGetCamera, 1},
      {"view_get_visible", F_ViewGetVisible, 1},
      {"view_get_xport", F_ViewGetXport, 1},
      {"view_get_yport", F_ViewGetYport, 1},
      {"view_get_wport", F_ViewGetWport, 1},
      {"view_get_hport", F_ViewGetHport, 1},
      {"view_get_surface_id", F_ViewGetSurfaceId, 1},
      {"view_set_camera", F_ViewSetCamera, 2},
      {"view_set_visible", F_ViewSetVisible, 2},
      {"view_set_xport", F_ViewSetXport, 2},
      {"view_set_yport", F_ViewSetYport, 2},
      {"view_set_wport", F_ViewSetWport, 2},
      {"view_set_hport", F_ViewSetHport, 2},
      {"view_set_surface_id", F_ViewSetSurfaceId, 2},
  };
  for (const Entry& e : kFunctions) Function_Add(e.name, e.routine, e.count);
}
