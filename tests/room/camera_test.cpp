// Cameras and the camera manager: ids and the free hint, following, matrices and the
// orthographic test, applying, saved camera records and the camera built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "room/camera.h"
#include "run/instance_map.h"
#include "support/builtin_call.h"
#include "vm/instance.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CameraManager.Clear();
    g_CameraManager.SetFreeHint(0);
    g_RunRoom = &room_;
    room_.width = 1000;
    room_.height = 1000;
    kvtest::EnsureBuiltins("camera_create", Camera_RegisterFunctions);
  }
  void TearDown() override {
    g_CameraManager.Clear();
    g_CameraManager.SetFreeHint(0);
    g_DefaultCameraId = -1;
    for (CInstance* i : instances_) {
      InstanceIdMap_Remove(i->id);
      delete i;
    }
    g_RunRoom = nullptr;
  }
  CInstance* Instance(int32_t id, float x, float y) {
    auto* i = new CInstance(x, y, id, 0, false);
    InstanceIdMap_Insert(id, i);
    instances_.push_back(i);
    return i;
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < g_CameraManager.Capacity(); ++i)
      if (CCamera* c = g_CameraManager.Slot(i)) ids.push_back(c->GetID());
    return ids;
  }

  CRoom room_;
  std::vector<CInstance*> instances_;
};

TEST_F(CameraTest, IdsComeFromTheFirstFreeSlotFromTheHint) {
  CCameraManager& m = g_CameraManager;
  EXPECT_EQ(m.Capacity(), 1);
  for (int32_t want : {0, 1, 2}) EXPECT_EQ(m.CreateCamera()->GetID(), want);
  EXPECT_EQ(m.Capacity(), 4);
  m.RemoveCamera(1);
  EXPECT_EQ(m.GetCamera(1), nullptr);
  EXPECT_EQ(m.CreateCamera()->GetID(), 1);

  // With a hint of 5 an emptied slot below it is never taken again.
  m.SetFreeHint(5);
  m.RemoveCamera(2);
  EXPECT_EQ(m.CreateCamera()->GetID(), 5);  // the table grows past the hint
  EXPECT_EQ(m.Capacity(), 8);
  EXPECT_EQ(m.CreateCamera()->GetID(), 6);
  EXPECT_EQ(m.GetCamera(2), nullptr);
}

TEST_F(CameraTest, FollowingKeepsTheTargetInsideTheBorder) {
  struct Case {
    float targetX, speed;
    float wantX;
  };
  const Case cases[] = {
      {400, -1, 400 + 32 - 320},  // unlimited speed: 112
      {400, 10, 10},              // moves by the speed only
      {990, -1, 1000 - 320},      // clamped to the room
      {100, -1, 0},               // inside the border: stays
  };
  CInstance* target = Instance(100001, 0, 50);
  for (const Case& c : cases) {
    CCamera* cam = g_CameraManager.CreateCamera();
    cam->SetViewWidth(320);
    cam->SetViewHeight(240);
    cam->borderX = cam->borderY = 32;
    cam->speedX = cam->speedY = c.speed;
    cam->target = 100001;
    target->x = c.targetX;
    cam->UpdateFollow();
    EXPECT_FLOAT_EQ(cam->GetViewX(), c.wantX) << c.targetX << " " << c.speed;
    EXPECT_FLOAT_EQ(cam->GetViewY(), 0);
    // The matrices follow the new position.
    Matrix44 v;
    cam->GetViewMat(v);
    EXPECT_FLOAT_EQ(v.m[12], -(c.wantX + 160));
  }
  // A target that is gone leaves the view where it was.
  CCamera* cam = g_CameraManager.CreateCamera();
  cam->SetViewWidth(320);
  cam->SetViewX(77);
  cam->target = 100999;
  cam->UpdateFollow();
  EXPECT_FLOAT_EQ(cam->GetViewX(), 77);
}

TEST_F(CameraTest, OrthographicTestAndApplyingTheView) {
  CCamera* cam = g_CameraManager.CreateCamera();
  cam->SetViewX(40);
  cam->SetViewY(20);
  cam->SetViewWidth(640);
  cam->SetViewHeight(360);
  cam->RebuildOrtho(40 + 320, 20 + 180);
  EXPECT_TRUE(cam->IsOrthoProjection());
  cam->Apply();
  // The visible rectangle worked out from the matrices, with the renderer's margin.
  EXPECT_EQ(g_VisibleRect.left, 39);
  EXPECT_EQ(g_VisibleRect.top, 19);
  EXPECT_EQ(g_VisibleRect.right, 680);
  EXPECT_EQ(g_VisibleRect.bottom, 380);

  // A view of no height applies with angle 0 (no direction to measure).
  CCamera* flat = g_CameraManager.CreateCamera();
  flat->SetViewWidth(100);
  flat->SetViewHeight(0);
  flat->RebuildOrtho(50, 0);
  flat->Apply();
  // No NaN reached the rectangle (its conversion to integers would be undefined).
  for (int32_t v :
       {g_VisibleRect.left, g_VisibleRect.top, g_VisibleRect.right, g_VisibleRect.bottom})
    EXPECT_LT(std::abs(v), 1000);

  Matrix44 persp;
  Matrix_BuildPerspective(persp, 1, -0.5f, 1, 32000);
  ASSERT_EQ(persp.m[11], 1.0f);
  cam->SetProjMat(persp);
  EXPECT_FALSE(cam->IsOrthoProjection());
}

// Everything a camera keeps of its matrices, in its saved record's order (after its id).
std::vector<uint8_t> CameraMatrixBytes(const CCamera& c) {
  IBuffer b(1, buffer_grow, 1);
  c.WriteToBuffer(&b);
  return std::vector<uint8_t>(b.data + 4, b.data + 4 + 6 * 64);
}

// A script given as any number is saved as script numbers become integers (NaN and the
// infinities too), after the id, the matrices, nine numbers and the target.
TEST_F(CameraTest, ScriptsGivenAsAnyNumberAreSavedAsIntegers) {
  struct Case {
    double given;
    int32_t saved;
  };
  const Case cases[] = {{7.5, 7},
                        {-1, -1},
                        {std::numeric_limits<double>::infinity(), 0},
                        {std::nan(""), 0},
                        {4294967303.0, 7}};
  CCamera* c = g_CameraManager.CreateCamera();
  for (const Case& k : cases) {
    c->SetBeginScript(RValue(k.given));
    IBuffer b(1, buffer_grow, 1);
    c->WriteToBuffer(&b);
    int32_t saved;
    std::memcpy(&saved, b.data + 4 + 6 * 64 + 9 * 4 + 4, 4);
    EXPECT_EQ(saved, k.saved) << k.given;
  }
  g_CameraManager.RemoveCamera(c->GetID());
}

TEST_F(CameraTest, ARebuildKeepsOnlyWhatItsViewStillGives) {
  struct Step {
    const char* what;
    float x, y, width, height, angle;
    bool perspective;
  } steps[] = {
      {"first", 40, 20, 640, 360, 0, false},
      {"unchanged", 40, 20, 640, 360, 0, false},
      {"moved", 41, 20, 640, 360, 0, false},
      {"unchanged again", 41, 20, 640, 360, 0, false},
      {"turned", 41, 20, 640, 360, 30, false},
      {"resized", 41, 20, 320, 360, 30, false},
      {"perspective", 41, 20, 320, 360, 30, true},
      {"perspective unchanged", 41, 20, 320, 360, 30, true},
      {"moved in perspective", 41, 25, 320, 360, 30, true},
  };
  Matrix44 persp;
  Matrix_BuildPerspective(persp, 1, -0.5f, 1, 32000);
  auto place = [&](CCamera* c, const Step& s) {
    c->SetViewX(s.x);
    c->SetViewY(s.y);
    c->SetViewWidth(s.width);
    c->SetViewHeight(s.height);
    c->SetViewAngle(s.angle);
    if (s.perspective && c->IsOrthoProjection()) c->SetProjMat(persp);
  };
  CCamera* kept = g_CameraManager.CreateCamera();
  std::vector<uint8_t> before;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    place(kept, s);
    const uint32_t changes = g_CameraChanges;
    kept->RebuildMatrices();
    const bool counted = g_CameraChanges != changes;
    CCamera* fresh = g_CameraManager.CreateCamera();
    place(fresh, s);
    fresh->RebuildMatrices();
    const std::vector<uint8_t> now = CameraMatrixBytes(*kept);
    EXPECT_EQ(now, CameraMatrixBytes(*fresh));
    EXPECT_EQ(kept->IsOrthoProjection(), !s.perspective);
    // The change count moves exactly when the matrices do.
    EXPECT_EQ(counted, now != before);
    before = now;
    g_CameraManager.RemoveCamera(fresh->GetID());
  }

  // Products read from a record are worked out again, even for the view they were saved with.
  IBuffer record(1, buffer_grow, 1);
  kept->WriteToBuffer(&record);
  const std::vector<uint8_t> worked = CameraMatrixBytes(*kept);
  std::memset(record.data + 4 + 2 * 64, 0x41, 64);  // the view-projection product
  record.Seek(0);
  ASSERT_TRUE(kept->ReadFromBuffer(&record));
  ASSERT_NE(CameraMatrixBytes(*kept), worked);
  kept->RebuildMatrices();
  EXPECT_EQ(CameraMatrixBytes(*kept), worked);
}

TEST_F(CameraTest, SavedCamerasReplaceTheGamesCameras) {
  CCameraManager& m = g_CameraManager;
  m.CreateCamera()->SetViewX(11);
  IBuffer saved(1, buffer_grow, 1);
  // A saved game whose cameras are 0 and 5; camera 5 has a method as its update script,
  // which is saved as -1.
  m.SetFreeHint(5);
  CCamera* five = m.CreateCamera();
  ASSERT_EQ(five->GetID(), 5);
  five->SetViewX(55);
  five->target = 100123;
  m.WriteToBuffer(&saved);
  const int64_t end = saved.Tell();

  m.Clear();
  m.SetFreeHint(0);
  for (int i = 0; i < 3; ++i) m.CreateCamera();
  saved.Seek(0);
  ASSERT_TRUE(m.ReadFromBuffer(&saved));
  EXPECT_EQ(saved.Tell(), end);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 5}));
  EXPECT_FLOAT_EQ(m.GetCamera(0)->GetViewX(), 11);
  EXPECT_FLOAT_EQ(m.GetCamera(5)->GetViewX(), 55);
  EXPECT_EQ(m.GetCamera(5)->target, 100123);
  EXPECT_EQ(Num(m.GetCamera(5)->UpdateScript()), -1);
}

TEST_F(CameraTest, SavedCameraRecordsAreCheckedAgainstTheBuffer) {
  CCameraManager& m = g_CameraManager;
  m.CreateCamera();
  m.CreateCamera();
  IBuffer good(1, buffer_grow, 1);
  m.WriteToBuffer(&good);
  const int32_t used = int32_t(good.Tell());
  struct Case {
    const char* name;
    int32_t cutTo;    // bytes kept of the good section; -1 all
    int32_t count;    // the slot count written over the first word; 0 keeps it
    int32_t firstId;  // the first camera's id written over; -2 keeps it
  };
  const Case cases[] = {
      {"cut inside a record", used - 8, 0, -2},
      {"count beyond the buffer", -1, 1 << 28, -2},
      {"negative count", -1, -3, -2},
      {"negative id", -1, 0, -7},
      {"huge id", -1, 0, 1 << 30},
  };
  for (const Case& c : cases) {
    const int32_t n = c.cutTo < 0 ? used : c.cutTo;
    IBuffer b(n, buffer_fixed, 1);
    std::memcpy(b.data, good.data, size_t(n));
    if (c.count) std::memcpy(b.data, &c.count, 4);
    if (c.firstId != -2) std::memcpy(b.data + 8, &c.firstId, 4);  // after count and flag
    b.Seek(0);
    EXPECT_FALSE(CCameraManager::CheckBuffer(&b)) << c.name;
    b.Seek(0);
    EXPECT_FALSE(m.ReadFromBuffer(&b)) << c.name;
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1})) << c.name << ": nothing changed";
  }
}

TEST_F(CameraTest, CameraBuiltins) {
  const double id = Num(CallBuiltin("camera_create_view", {0.0, 0.0, 640.0, 360.0}));
  EXPECT_EQ(Num(CallBuiltin("camera_get_view_speed_x", {id})), -1);
  EXPECT_EQ(Num(CallBuiltin("camera_get_view_border_x", {id})), 0);
  RValue proj = CallBuiltin("camera_get_proj_mat", {id});
  ASSERT_EQ(proj.kind & KIND_MASK, uint32_t(KIND_ARRAY));
  EXPECT_FLOAT_EQ(float(RValue_ToReal(Array_Entry(proj.arr, 0))), 2.0f / 640);
  EXPECT_FLOAT_EQ(float(RValue_ToReal(Array_Entry(proj.arr, 5))), -2.0f / 360);
  RValue_Free(&proj);

  CallBuiltin("camera_set_view_pos", {id, 100.0, 50.0});
  RValue view = CallBuiltin("camera_get_view_mat", {id});
  EXPECT_FLOAT_EQ(float(RValue_ToReal(Array_Entry(view.arr, 12))), -(100 + 320));
  EXPECT_FLOAT_EQ(float(RValue_ToReal(Array_Entry(view.arr, 13))), -(50 + 180));
  RValue_Free(&view);

  EXPECT_EQ(Num(CallBuiltin("camera_get_view_x", {99.0})), -1);
  CallBuiltin("camera_apply", {id});
  EXPECT_EQ(Num(CallBuiltin("camera_get_active", {})), -1);  // applying does not activate
  g_CameraManager.SetActiveCamera(int32_t(id));
  EXPECT_EQ(Num(CallBuiltin("camera_get_active", {})), id);
  CallBuiltin("camera_destroy", {id});
  EXPECT_EQ(Num(CallBuiltin("camera_get_active", {})), -1);

  struct ErrorCase {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  const ErrorCase errors[] = {
      {"camera_create", {1.0}, "camera_create() - doesn't take any arguments"},
      {"camera_create_view", {0.0, 0.0}, "camera_create_view() - must have at least 4 arguments"},
      {"camera_get_view_y", {}, "camera_get_view_y() - wrong number of arguments"},
      {"camera_set_view_size", {0.0, 1.0}, "camera_set_view_size() - wrong number of arguments"},
  };
  for (const ErrorCase& e : errors)
    EXPECT_NE(ErrorOf([&] { CallBuiltin(e.name, e.args); }).find(e.message), std::string::npos)
        << e.name;
  const double other = Num(CallBuiltin("camera_create", {}));
  EXPECT_NE(ErrorOf([&] {
              CallBuiltin("camera_set_view_mat", {other, 3.0});
            }).find("camera_set_view_mat() - array invalid (has it been created properly?)"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] {
              CallBuiltin("camera_set_begin_script", {other, RValue()});
            }).find("camera_set_begin_script :: invalid script reference"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(CameraTest, RoomCamerasAreCopiedAtRoomStartAndRemovedAtItsEnd) {
  CCameraManager& m = g_CameraManager;
  // The room reader's view cameras 0 and 1; the hint then points at the last of them.
  RoomView v;
  v.viewX = 30;
  v.viewWidth = 320;
  v.viewHeight = 240;
  v.hspeed = 4;
  v.object = 7;
  CCamera* fromView = m.CreateCameraFromView(v);
  m.CreateCameraFromView(v);
  m.SetFreeHint(m.LastHit());
  EXPECT_FLOAT_EQ(fromView->speedX, 4);
  EXPECT_EQ(fromView->target, 7);
  EXPECT_FALSE(fromView->NeedsViewRebuild());

  CCamera* copy = m.DuplicateCamera(0);
  CCamera* kept = m.DuplicateCamera(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(m.DuplicateCamera(42), nullptr);
  EXPECT_TRUE(copy->madeByRoom);
  EXPECT_FLOAT_EQ(copy->GetViewX(), 30);
  Matrix44 a, b;
  copy->GetViewMat(a);
  fromView->GetViewMat(b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  kept->keep = true;
  const int32_t copyId = copy->GetID(), keptId = kept->GetID();

  room_.views[0]->camera = copyId;
  m.BeginRoom();
  ASSERT_NE(m.ScriptInstance(), nullptr);
  EXPECT_EQ(m.ViewCamera(1), copy);
  m.RemoveRoomCameras();
  EXPECT_EQ(m.ScriptInstance(), nullptr);
  EXPECT_EQ(m.GetCamera(copyId), nullptr);
  EXPECT_NE(m.GetCamera(keptId), nullptr);
  EXPECT_NE(m.GetCamera(0), nullptr);  // the room reader's own
  EXPECT_EQ(m.ViewCamera(1), nullptr);
}

}  // namespace
