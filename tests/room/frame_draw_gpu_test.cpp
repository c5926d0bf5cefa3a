// Room frame drawing on the offscreen renderer: the letterboxed application surface, views
// through their ports and the port scale, the pass through the default camera, the
// unbalanced surface stack, the GUI bounds, and the layer walk's depths and elements.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/draw_state.h"
#include "gfx/frame.h"
#include "gfx/pixel_readback.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_batch.h"
#include "room/camera.h"
#include "room/frame_draw.h"
#include "room/layer_draw.h"
#include "room/layers.h"
#include "run/runner_state.h"
#include "platform/window/window.h"
#include "support/renderer_fixture.h"
#include "vm/runtime_error.h"

namespace {

// What the layer walk saw each time it reached the probe element.
struct Seen {
  IntRect viewport;
  int32_t area[4];
  float depth;
  CCamera* camera;
};
std::vector<Seen>& Probes() {
  static std::vector<Seen> seen;
  return seen;
}
// Set by a test: the probe leaves this surface set as the target.
int32_t g_LeaveTargetSet = -1;

void Probe(const int32_t area[4], CLayer*, CLayerElementBase*, float, float, float) {
  Seen s{g_DeviceViewport, {area[0], area[1], area[2], area[3]}, g_DrawDepth,
         g_CameraManager.GetActiveCamera()};
  Probes().push_back(s);
  if (g_LeaveTargetSet >= 0) Surface_PushTarget(0, g_LeaveTargetSet);
}

class FrameDrawTest : public kvtest::RendererTest {
 protected:
  int Width() const override { return 1280; }
  int Height() const override { return 960; }
  void SetUp() override {
    RendererTest::SetUp();
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    g_LayersInUse = true;
    savedGlobals_ = g_RunnerGlobals;
    g_RunnerGlobals.applicationSurface = kApplicationSurfaceNone;
    GR_D3D_BeginFrame();
    RoomLayers_InitPools();
    g_CameraManager.Clear();
    g_CameraManager.SetFreeHint(0);
    FrameDraw_Reset();
    GR_CreateDefaultCamera();
    g_LayerDrawHooks.DrawTilemap = Probe;
    Probes().clear();
    g_LeaveTargetSet = -1;
    room_.width = 640;
    room_.height = 480;
    room_.showColour = true;
    room_.colour = 0x102030;
    g_RunRoom = &room_;
  }
  void TearDown() override {
    while (Surface_StackDepth() > 0) Surface_PopTarget();
    g_LayerDrawHooks = LayerDrawHooks{};
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    g_RunRoom = nullptr;
    Surface_FreeAll();
    GR_D3D_FinishFrame();
    g_CameraManager.Clear();
    FrameDraw_Reset();
    g_RunnerGlobals = savedGlobals_;
    g_NewerRuntime = savedNewer_;
    g_LayerForceDepth = false;
    RendererTest::TearDown();
  }
  // A layer holding one probe element (a tile map, which the walk hands to the hook).
  CLayer* ProbeLayer(int32_t depth) {
    CLayer* l = RoomLayers_CreateLayer(&room_, depth, "probe");
    RoomLayers_AddElement(&room_, l, RoomLayers_NewElement(kLayerElementTilemap), false);
    return l;
  }
  void AppSurfaceSize(int32_t w, int32_t h) {
    g_RunnerGlobals.applicationSurfaceWidth = w;
    g_RunnerGlobals.applicationSurfaceHeight = h;
  }
  void View(int i, int32_t px, int32_t py, int32_t pw, int32_t ph) {
    RoomView& v = *room_.views[i];
    v.visible = true;
    v.viewX = v.viewY = 0;
    v.viewWidth = 320;
    v.viewHeight = 240;
    v.portX = px;
    v.portY = py;
    v.portWidth = pw;
    v.portHeight = ph;
    v.camera = g_CameraManager.CreateCameraFromView(v)->GetID();
  }
  std::vector<uint32_t> Screen(int w, int h) {
    GR_VertexBuilder_Flush();
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    EXPECT_TRUE(GR_D3D_ReadScreenPixels(0, 0, w, h, out.data()));
    return out;
  }

  CRoom room_;
  RunnerGlobals savedGlobals_{};
  bool savedNewer_ = false;
};

TEST_F(FrameDrawTest, TheApplicationSurfaceIsLetterboxedWithBarsOfTheWindowColour) {
  struct Case {
    int w, h;
    int x0, y0, x1, y1;  // the surface's rectangle, end exclusive
  };
  const Case cases[] = {{1280, 600, 240, 0, 1040, 600}, {640, 960, 0, 240, 640, 720}};
  const uint32_t surface = 0xFF3366CCu, bars = 0xFF101010u;
  const int32_t id = Surface_Create(640, 480, -1);
  ASSERT_GE(id, 0);
  g_RunnerGlobals.applicationSurface = id;
  AppSurfaceSize(640, 480);
  ASSERT_TRUE(Surface_PushTarget(0, id));
  GR_Draw_Clear(surface);
  Surface_PopTarget();
  for (const Case& c : cases) {
    GR_Draw_Clear(bars);
    DrawRoom_DrawApplicationSurface(0, 0, c.w, c.h, true, true);
    const std::vector<uint32_t> px = Screen(c.w, c.h);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        wrong += px[size_t(y) * c.w + x] != (in ? surface : bars);
      }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    EXPECT_EQ(g_FrameDraw.appSurfaceRect[0], c.x0);
    EXPECT_EQ(g_FrameDraw.appSurfaceRect[3], c.y1);
  }
}

TEST_F(FrameDrawTest, ViewsAreDrawnThroughTheirPortsScaledToTheSurface) {
  room_.viewsEnabled = true;
  View(0, 0, 0, 320, 240);
  View(1, 320, 0, 320, 240);
  AppSurfaceSize(1280, 480);
  ProbeLayer(0);
  g_CameraManager.BeginRoom();
  DrawRoom();
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleX, 2);
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleY, 2);
  ASSERT_EQ(Probes().size(), 2u);
  const IntRect& first = Probes()[0].viewport;
  const IntRect& second = Probes()[1].viewport;
  EXPECT_EQ((std::vector<int32_t>{first.x, first.y, first.width, first.height}),
            (std::vector<int32_t>{0, 0, 640, 480}));
  EXPECT_EQ((std::vector<int32_t>{second.x, second.y, second.width, second.height}),
            (std::vector<int32_t>{640, 0, 640, 480}));
  EXPECT_EQ(Probes()[1].camera, g_CameraManager.GetCamera(room_.views[1]->camera));
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);  // none once the views are drawn
}

TEST_F(FrameDrawTest, PortScaleIsOneWithoutAnExtent) {
  room_.viewsEnabled = true;
  AppSurfaceSize(1280, 480);
  DrawRoom_UpdateViews();  // no visible view
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleX, 1);
  View(0, 10, 10, 0, 0);  // an empty port
  DrawRoom_UpdateViews();
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleX, 1);
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleY, 1);
}

TEST_F(FrameDrawTest, WithoutViewsTheRoomIsDrawnOnceThroughTheDefaultCamera) {
  AppSurfaceSize(640, 480);
  ProbeLayer(0);
  DrawRoom();
  ASSERT_EQ(Probes().size(), 1u);
  const Seen& s = Probes()[0];
  EXPECT_EQ(s.camera, g_CameraManager.GetCamera(g_DefaultCameraId));
  EXPECT_EQ((std::vector<int32_t>{s.viewport.x, s.viewport.y, s.viewport.width,
                                  s.viewport.height}),
            (std::vector<int32_t>{0, 0, 640, 480}));
  EXPECT_EQ((std::vector<int32_t>(s.area, s.area + 4)), (std::vector<int32_t>{0, 0, 640, 480}));
  ASSERT_TRUE(Surface_Exists(g_RunnerGlobals.applicationSurface));
  // The room colour reached the window through the application surface.
  const std::vector<uint32_t> px = Screen(640, 480);
  EXPECT_EQ(px[0], 0xFF102030u);
  EXPECT_EQ(px[size_t(479) * 640 + 639], 0xFF102030u);
}

TEST_F(FrameDrawTest, AnUnbalancedStackRaisesOncePerFrameAndSkipsTheGUI) {
  AppSurfaceSize(640, 480);
  ProbeLayer(0);
  g_LeaveTargetSet = Surface_Create(16, 16, -1);
  VMSuppressedErrors quiet;
  for (int frame = 1; frame <= 2; ++frame) {
    std::memset(&g_FrameDraw.guiInverse, 0, sizeof g_FrameDraw.guiInverse);
    g_ErrorRaisedWhileSuppressed = false;
    DrawRoom();
    EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
    EXPECT_EQ(g_FrameDraw.unbalancedStackErrors, frame);
    EXPECT_EQ(g_FrameDraw.guiInverse.m[0], 0) << "the GUI view was set up";
    while (Surface_StackDepth() > 0) Surface_PopTarget();
  }
}

TEST_F(FrameDrawTest, GuiSizeGivesTheGuiScaleAndArea) {
  GR_SetRenderSize(640, 480);
  g_FrameDraw.guiWidth = 320;
  g_FrameDraw.guiHeight = 240;
  g_FrameDraw.appSurfaceRectKnown = true;
  const int32_t rect[4] = {0, 0, 640, 480};
  std::memcpy(g_FrameDraw.appSurfaceRect, rect, sizeof rect);
  GR_UpdateGUIBounds();
  Matrix44 view;
  GR_D3D_GetMatrix(kMatrixView, view);
  EXPECT_FLOAT_EQ(view.m[0], 2);
  EXPECT_FLOAT_EQ(view.m[5], 2);
  EXPECT_EQ((std::vector<int32_t>(g_FrameDraw.viewArea, g_FrameDraw.viewArea + 4)),
            (std::vector<int32_t>{0, 0, 320, 240}));
  EXPECT_FLOAT_EQ(g_FrameDraw.guiInverse.m[0], 0.5f);
}

TEST_F(FrameDrawTest, LayerDepthIsForcedUnclampedOrClampedFromTheLayer) {
  AppSurfaceSize(640, 480);
  ProbeLayer(-20000);
  g_LayerForceDepth = true;
  g_LayerForcedDepth = -20000;
  DrawRoom();
  g_LayerForceDepth = false;
  DrawRoom();
  ASSERT_EQ(Probes().size(), 2u);
  EXPECT_FLOAT_EQ(Probes()[0].depth, -20000);
  EXPECT_FLOAT_EQ(Probes()[1].depth, -16000);
}

TEST_F(FrameDrawTest, LayersAreDrawnDeepestFirstAndInvisibleOnesSkipped) {
  AppSurfaceSize(640, 480);
  ProbeLayer(10);
  ProbeLayer(300);
  CLayer* hidden = ProbeLayer(200);
  hidden->visible = 0;
  ProbeLayer(-50);
  DrawRoom();
  std::vector<float> depths;
  for (const Seen& s : Probes()) depths.push_back(s.depth);
  EXPECT_EQ(depths, (std::vector<float>{300, 10, -50}));
}

}  // namespace
