// Room frame drawing on the offscreen renderer: the letterboxed application surface, views
// through their ports and the port scale, the pass through the default camera, the
// unbalanced surface stack, the GUI bounds, and the layer walk's depths and elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/draw_state.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/frame.h"
#include "gfx/matrices.h"
#include "gfx/pixel_readback.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/state_manager.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_batch.h"
#include "gfx/view_mapping_hooks.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/window/window.h"
#include "room/camera.h"
#include "room/frame_draw.h"
#include "room/layer_draw.h"
#include "room/layers.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "support/renderer_fixture.h"
#include "vm/runtime_error.h"

namespace {

// What the layer walk saw each time it reached the probe element.
struct Seen {
  // Copied from the device state while the element is drawn, so a test can check it after later
  // views have changed it.
  IntRect viewport;
  // Copied number by number, because the hook is handed only a pointer to the walk's array.
  int32_t area[4];
  float depth;
  // Only compared by address with what the camera manager returns. The probe does not own it.
  CCamera* camera;
};
// One list for the whole program, since the hook has no test object to write to. SetUp empties it;
// within a test it keeps growing over several DrawRoom calls, in the order drawn.
std::vector<Seen>& Probes() {
  static std::vector<Seen> seen;
  return seen;
}
// Set by a test: the probe leaves this surface set as the target.
int32_t g_LeaveTargetSet = -1;

// Stands in for tile map drawing through g_LayerDrawHooks. It draws nothing; it notes the state
// the walk had set up at that moment, which the tests read back through Probes().
void Probe(const int32_t area[4], CLayer*, CLayerElementBase*, float, float, float) {
  Seen s{g_DeviceViewport,
         {area[0], area[1], area[2], area[3]},
         g_DrawDepth,
         g_CameraManager.GetActiveCamera()};
  Probes().push_back(s);
  // Pushed with no matching pop, so the surface stack is one deeper when the walk goes on. Only
  // the unbalanced stack test asks for this.
  if (g_LeaveTargetSet >= 0) Surface_PushTarget(0, g_LeaveTargetSet);
}

// Gives each test an open frame, empty layer pools, a default camera and a 640 x 480 room that is
// the running one. Globals changed here are restored or cleared in TearDown, because they outlive
// the test object.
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
    // Starts with no application surface, so a test either makes its own or leaves DrawRoom to
    // provide one.
    g_RunnerGlobals.applicationSurface = kApplicationSurfaceNone;
    // The frame stays open for the whole test and is finished in TearDown. A test that ends the
    // frame itself has to begin another.
    GR_D3D_BeginFrame();
    RoomLayers_InitPools();
    g_CameraManager.Clear();
    g_CameraManager.SetFreeHint(0);
    FrameDraw_Reset();
    // Has to follow the manager's Clear above, which would otherwise drop this camera.
    GR_CreateDefaultCamera();
    g_LayerDrawHooks.DrawTilemap = Probe;
    Probes().clear();
    g_LeaveTargetSet = -1;
    room_.width = 640;
    room_.height = 480;
    room_.showColour = true;
    // Comes back from the screen as 0xFF102030: the same 24 bits with full alpha on top.
    room_.colour = 0x102030;
    g_RunRoom = &room_;
  }
  void TearDown() override {
    while (Surface_StackDepth() > 0) Surface_PopTarget();
    // Drops every hook at once, including the sequence and particle ones single tests install, so
    // none is left for the next test.
    g_LayerDrawHooks = LayerDrawHooks{};
    // The layers go before the pools they were taken from, and while room_ is still alive.
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    g_RunRoom = nullptr;
    // The loop at the top has emptied the target stack by now, so no surface is freed while it is
    // still set as a target.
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
    // The layer is returned so that a test can change it afterwards, for example hide it.
    CLayer* l = RoomLayers_CreateLayer(&room_, depth, "probe");
    RoomLayers_AddElement(&room_, l, RoomLayers_NewElement(kLayerElementTilemap), false);
    return l;
  }
  // Only records the wanted size; no surface is created or resized here.
  void AppSurfaceSize(int32_t w, int32_t h) {
    g_RunnerGlobals.applicationSurfaceWidth = w;
    g_RunnerGlobals.applicationSurfaceHeight = h;
  }
  // Makes view i visible. It looks at 320 x 240 room units from (0, 0), and the arguments give its
  // port, that is, where it lands before the port scale is applied.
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
    // Comes last because the camera is built from the fields filled in above. A later change to
    // the view's position has to be made on the camera too.
    v.camera = g_CameraManager.CreateCameraFromView(v)->GetID();
  }
  std::vector<uint32_t> Screen(int w, int h) {
    // Vertices still waiting in the batch are not in the target yet, so they are sent before the
    // pixels are read.
    GR_VertexBuilder_Flush();
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and cannot be used in a
    // function that returns one.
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
  // The surface is 640 x 480. In 1280 x 600 the height limits the scale: 600 / 480 = 1.25, giving
  // 800 x 600 and bars of (1280 - 800) / 2 = 240 at the left and right. In 640 x 960 the width
  // limits it to 1, leaving (960 - 480) / 2 = 240 above and below.
  const Case cases[] = {{1280, 600, 240, 0, 1040, 600}, {640, 960, 0, 240, 640, 720}};
  const uint32_t surface = 0xFF3366CCu, bars = 0xFF101010u;
  const int32_t id = Surface_Create(640, 480, -1);
  ASSERT_GE(id, 0);
  g_RunnerGlobals.applicationSurface = id;
  AppSurfaceSize(640, 480);
  // The surface is filled by making it the target for one clear. The pop returns drawing to the
  // screen before the loop starts.
  ASSERT_TRUE(Surface_PushTarget(0, id));
  GR_Draw_Clear(surface);
  Surface_PopTarget();
  for (const Case& c : cases) {
    GR_Draw_Clear(bars);
    DrawRoom_DrawApplicationSurface(0, 0, c.w, c.h, true, true);
    const std::vector<uint32_t> px = Screen(c.w, c.h);
    // Mismatches are counted and checked once, so a failure prints one number and not a message
    // for each pixel.
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        wrong += px[size_t(y) * c.w + x] != (in ? surface : bars);
      }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    // The rectangle is stored as left, top, right, bottom, with right and bottom exclusive.
    EXPECT_EQ(g_FrameDraw.appSurfaceRect[0], c.x0);
    EXPECT_EQ(g_FrameDraw.appSurfaceRect[3], c.y1);
  }
}

// A game shader that draws what the built-in one draws: texture times colour.
const char* const kSameAsBuiltInPs = R"(#version 330 core
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() { colour = texture(kv_BaseTexture, v_uv) * v_colour; }
)";

// An application surface of the window's size is copied onto the screen target instead of
// drawn where the draw would give its pixels unchanged; the copy must leave exactly what
// the draw leaves (the draw is taken under a game shader that computes what the built-in
// one does), with point and linear sampling, over noise of every alpha.
TEST_F(FrameDrawTest, AnApplicationSurfaceCopiedWhereItFitsLeavesWhatItsDrawLeaves) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(kvtest::LoadShaderChunk(
      {{.name = "sh_same", .vertex = kvtest::kCopyVertexShader, .pixel = kSameAsBuiltInPs}},
      &file));
  // A null error text shows that shader 0, the one just loaded, compiled. Without this check a
  // broken shader would only show up later as differing pixels.
  ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
  const int w = Width(), h = Height();
  const int32_t id = Surface_Create(w, h, -1);
  ASSERT_GE(id, 0);
  g_RunnerGlobals.applicationSurface = id;
  AppSurfaceSize(w, h);
  std::vector<uint32_t> noise(size_t(w) * size_t(h));
  // The fixed seed gives the same noise in each run, so a failure can be repeated. All 32 bits are
  // random, alpha included.
  std::mt19937 random(97);
  for (uint32_t& p : noise) p = uint32_t(random());
  ASSERT_TRUE(Surface_PushTarget(0, id));
  GR_Draw_Clear(0);
  Surface_PopTarget();
  D3DTexture* texture = Surface_GetD3DTexture(id);
  // Each pointer is tested in turn before the upload dereferences the last one.
  ASSERT_TRUE(texture && texture->device && texture->device->texture);
  // The last argument is the length of a row in bytes: 1280 pixels of 4 bytes make 5120.
  GR_D3D_Context->UpdateSubresource(*texture->device->texture, 0, nullptr, noise.data(),
                                    uint32_t(w) * 4);
  // One unit is one pixel with the origin in the corner, which the exact fit depends on.
  GR_SetViewProjection(0, 0, float(w), float(h), 0);
  for (const bool interpolate : {false, true}) {
    SCOPED_TRACE(interpolate ? "linear" : "point");
    GR_SetTextureInterpolation(interpolate);
    std::vector<uint32_t> copied, drawn;
    // The first pass takes the copying path and the second, under the game shader, is forced to
    // draw. Both start from the same clear colour and must end with the same pixels.
    for (const bool underShader : {false, true}) {
      GR_Draw_Clear(0xFF101010u);
      GR_VertexBuilder_Flush();
      if (underShader) Shader_Set(0);
      // Read after the flush, so that vertices batched earlier are not counted against the call
      // under test.
      const uint64_t draws = g_GpuCounters.draws;
      DrawRoom_DrawApplicationSurface(0, 0, w, h, false, true);
      // Without this check the comparison below could pass with both passes drawing, and the copy
      // would never have been tested.
      EXPECT_EQ(g_GpuCounters.draws - draws, underShader ? 1u : 0u);
      if (underShader) Shader_Reset();
      (underShader ? drawn : copied) = Screen(w, h);
    }
    int differ = 0;
    for (size_t i = 0; i < copied.size(); ++i) differ += copied[i] != drawn[i];
    EXPECT_EQ(differ, 0);
    // If neither pass wrote anything, both images would hold the clear colour and compare equal.
    // This rules that out.
    EXPECT_NE(copied[0], 0xFF101010u);
  }
  Shader_FreeAll();
}

// The copy of the application surface onto the screen target is owed rather than made: the
// present shows the surface, and when the next frame clears all of the surface the screen
// target keeps the frame with no copy made at all. A read of the back buffer the present
// left, or drawing over the screen target after the copy, has the copy made first.
TEST_F(FrameDrawTest, TheApplicationSurfaceCopyIsMadeOnlyWhereTheScreenTargetNeedsIt) {
  const int w = Width(), h = Height();
  const int32_t id = Surface_Create(w, h, -1);
  ASSERT_GE(id, 0);
  g_RunnerGlobals.applicationSurface = id;
  AppSurfaceSize(w, h);
  ASSERT_TRUE(Surface_PushTarget(0, id));
  GR_Draw_Clear(0);
  Surface_PopTarget();
  D3DTexture* texture = Surface_GetD3DTexture(id);
  ASSERT_TRUE(texture && texture->device && texture->device->texture);
  std::vector<uint32_t> noise(size_t(w) * size_t(h));
  std::mt19937 random(98);
  for (uint32_t& p : noise) p = uint32_t(random());
  GpuTexture2D& surface = *texture->device->texture;
  ASSERT_TRUE(ScreenRenderTarget && ScreenRenderTarget->device);
  // A plain pointer used to ask about owed copies and to read the pixels; the screen target keeps
  // ownership.
  GpuTexture2D* screen = ScreenRenderTarget->device->texture.get();
  const uint32_t blue = 0xFF3366CCu;
  enum Then { kNextFrameClears, kBackBufferRead, kDrawnOver };
  for (const Then then : {kNextFrameClears, kBackBufferRead, kDrawnOver}) {
    SCOPED_TRACE(then == kNextFrameClears ? "next frame"
                 : then == kDrawnOver     ? "drawn over"
                                          : "read");
    // Uploaded again for each case, because the previous one ended by clearing the surface to
    // blue.
    GR_D3D_Context->UpdateSubresource(surface, 0, nullptr, noise.data(), uint32_t(w) * 4);
    // What the screen target must hold at the end is read from the surface now, before anything
    // can overwrite it.
    std::vector<uint32_t> expected = ReadTexture(surface);
    GR_SetViewProjection(0, 0, float(w), float(h), 0);
    GR_Draw_Clear(0xFF101010u);
    GR_VertexBuilder_Flush();
    // Taken after ReadTexture above, so copies made for that read do not count.
    const uint64_t copies = g_GpuCounters.texture_copies;
    DrawRoom_DrawApplicationSurface(0, 0, w, h, false, true);
    EXPECT_TRUE(GR_D3D_Context->OwesCopyTo(screen));
    if (then == kDrawnOver) {
      // The viewport limits the clear to the top left 40 x 30 pixels. The rest of the target must
      // still show the surface, so the owed copy has to be made before the clear and not after it.
      // The expected image gets the same blue corner.
      GR_D3D_SetViewport(0, 0, 40, 30);
      GR_D3D_Clear(blue, 1.0f, 0, 1);
      GR_D3D_SetViewport(0, 0, w, h);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) expected[size_t(y) * w + x] = blue;
    }
    ASSERT_TRUE(GR_D3D_EndFrame(true));
    // The back buffer's read copies it to the CPU as well.
    const uint64_t made = then == kNextFrameClears ? 0u : then == kBackBufferRead ? 2u : 1u;
    // At this point only drawing over the target has forced the copy. Presenting the frame makes
    // none, and the back buffer has not been read yet.
    EXPECT_EQ(g_GpuCounters.texture_copies - copies, then == kDrawnOver ? 1u : 0u);
    if (then == kBackBufferRead) {
      const std::vector<uint32_t> back = ReadBackBuffer();
      int differ = 0;
      for (size_t i = 0; i < expected.size(); ++i) differ += back[i] != expected[i];
      EXPECT_EQ(differ, 0);
    }
    GR_D3D_BeginFrame();
    ASSERT_TRUE(Surface_PushTarget(0, id));
    // Overwrites the source of a copy that may still be owed, which is the moment the old picture
    // could be lost.
    GR_Draw_Clear(blue);
    Surface_PopTarget();
    EXPECT_FALSE(GR_D3D_Context->OwesCopyTo(screen));
    // Checked before the ReadTexture calls below, which could add copies of their own. The
    // expected totals are 0 for the plain next frame, 2 for the read (the owed copy and the one to
    // the CPU) and 1 for drawing over.
    EXPECT_EQ(g_GpuCounters.texture_copies - copies, made);
    const std::vector<uint32_t> onScreen = ReadTexture(*screen);
    int differ = 0;
    for (size_t i = 0; i < expected.size(); ++i) differ += onScreen[i] != expected[i];
    EXPECT_EQ(differ, 0);
    // The clear really reached the surface: it is blue all over while the screen target still
    // holds the earlier frame.
    EXPECT_EQ(ReadTexture(surface), std::vector<uint32_t>(expected.size(), blue));
  }
}

// Where the surface is scaled, placed, blended, masked, moved by the transform or drawn
// under a game shader, it is drawn as before.
TEST_F(FrameDrawTest, AnApplicationSurfaceThatDoesNotFitExactlyIsStillDrawn) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(kvtest::LoadShaderChunk(
      {{.name = "sh_same", .vertex = kvtest::kCopyVertexShader, .pixel = kSameAsBuiltInPs}},
      &file));
  const int w = Width(), h = Height();
  struct Case {
    const char* what;
    int surfaceW, surfaceH, x, drawW;
    // Also decides the last argument of the draw call: true here passes false there.
    bool keepStates;  // the states are not reset: blending stays on
    // One bit for each colour channel: 15 writes all four, 7 leaves alpha out.
    uint32_t writeMask;
    // Shift of the world transform in pixels; half a pixel is enough to rule out a copy.
    float worldX;
    bool shader;
  };
  // Each later row changes one condition of "exact", so the name of a failing row tells which
  // condition was missed.
  const Case cases[] = {
      {"exact", w, h, 0, w, false, 15, 0, false},
      {"scaled", w / 2, h / 2, 0, w, false, 15, 0, false},
      {"placed", w, h, 1, w, false, 15, 0, false},
      {"narrower", w, h, 0, w - 2, false, 15, 0, false},
      {"blended", w, h, 0, w, true, 15, 0, false},
      {"masked", w, h, 0, w, false, 7, 0, false},
      {"moved", w, h, 0, w, false, 15, 0.5f, false},
      {"shader", w, h, 0, w, false, 15, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = Surface_Create(c.surfaceW, c.surfaceH, -1);
    ASSERT_GE(id, 0);
    g_RunnerGlobals.applicationSurface = id;
    AppSurfaceSize(c.surfaceW, c.surfaceH);
    ASSERT_TRUE(Surface_PushTarget(0, id));
    GR_Draw_Clear(0xFF3366CCu);
    Surface_PopTarget();
    GR_SetViewProjection(0, 0, float(w), float(h), 0);
    Matrix44 world;
    Matrix_BuildTranslation(world, c.worldX, 0, 0);
    GR_D3D_SetMatrix(kMatrixWorld, world);
    // Blending is turned on only for the row that keeps its states. The other rows have it off and
    // let the call reset the states as well.
    StateManager_SetRenderState(kRS_AlphaBlendEnable, c.keepStates ? 1 : 0);
    StateManager_SetRenderState(kRS_ZEnable, 0);
    StateManager_SetRenderState(kRS_ColourWriteEnable, c.writeMask);
    if (c.shader) Shader_Set(0);
    const uint64_t draws = g_GpuCounters.draws;
    DrawRoom_DrawApplicationSurface(c.x, 0, c.drawW, h, false, !c.keepStates);
    // A copy adds nothing to the draw counter, so 0 means copied and 1 means drawn. Only the exact
    // fit may be copied.
    EXPECT_EQ(g_GpuCounters.draws - draws, std::string(c.what) == "exact" ? 0u : 1u);
    if (c.shader) Shader_Reset();
    // The mask and the transform are put back at once, because the next row creates and clears its
    // surface before it sets its own.
    StateManager_SetRenderState(kRS_ColourWriteEnable, 15);
    Matrix_SetIdentity(world);
    GR_D3D_SetMatrix(kMatrixWorld, world);
    g_States.InvalidateAll();
    Surface_Free(id, true);
  }
  Shader_FreeAll();
}

// The two ports together span 640 x 240 and the surface is 1280 x 480, so both scales are 2. The
// second port, 320 wide at x = 320, becomes a viewport 640 wide at x = 640.
TEST_F(FrameDrawTest, ViewsAreDrawnThroughTheirPortsScaledToTheSurface) {
  room_.viewsEnabled = true;
  View(0, 0, 0, 320, 240);
  View(1, 320, 0, 320, 240);
  AppSurfaceSize(1280, 480);
  ProbeLayer(0);
  // Called once the views have their cameras and before the first draw.
  g_CameraManager.BeginRoom();
  DrawRoom();
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleX, 2);
  EXPECT_FLOAT_EQ(g_FrameDraw.portScaleY, 2);
  // One layer with one probe, walked once for each visible view.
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

// With no visible view, or only an empty port, there is no extent to divide the surface's 1280 x
// 480 by. The scale has to fall back to 1 and not become infinite.
TEST_F(FrameDrawTest, PortScaleIsOneWithoutAnExtent) {
  room_.viewsEnabled = true;
  AppSurfaceSize(1280, 480);
  // Called directly, since only the scale matters here and nothing needs to be drawn.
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
  // Compared through the id, so this is the very camera SetUp created and not a similar one.
  EXPECT_EQ(s.camera, g_CameraManager.GetCamera(g_DefaultCameraId));
  EXPECT_EQ((std::vector<int32_t>{s.viewport.x, s.viewport.y, s.viewport.width, s.viewport.height}),
            (std::vector<int32_t>{0, 0, 640, 480}));
  EXPECT_EQ((std::vector<int32_t>(s.area, s.area + 4)), (std::vector<int32_t>{0, 0, 640, 480}));
  ASSERT_TRUE(Surface_Exists(g_RunnerGlobals.applicationSurface));
  // The room colour reached the window through the application surface.
  const std::vector<uint32_t> px = Screen(640, 480);
  EXPECT_EQ(px[0], 0xFF102030u);
  // The last pixel of the last row, 479 * 640 + 639; together with the first it shows that the
  // fill reaches both corners.
  EXPECT_EQ(px[size_t(479) * 640 + 639], 0xFF102030u);
}

TEST_F(FrameDrawTest, AnUnbalancedStackRaisesOncePerFrameAndSkipsTheGUI) {
  AppSurfaceSize(640, 480);
  ProbeLayer(0);
  // From here on each probe drawn leaves this small surface pushed, so DrawRoom finds the stack
  // deeper than it should be.
  g_LeaveTargetSet = Surface_Create(16, 16, -1);
  // While this object lives, a raised error sets g_ErrorRaisedWhileSuppressed, which the loop
  // reads, and the test carries on.
  VMSuppressedErrors quiet;
  // The second frame shows that the error is raised again, and that the count grows by one a
  // frame: 1, then 2.
  for (int frame = 1; frame <= 2; ++frame) {
    // Zeroed so that a GUI setup would show: a usable inverse has a scale other than 0 in m[0], as
    // the 0.5 in the GUI size test below.
    std::memset(&g_FrameDraw.guiInverse, 0, sizeof g_FrameDraw.guiInverse);
    g_ErrorRaisedWhileSuppressed = false;
    DrawRoom();
    EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
    EXPECT_EQ(g_FrameDraw.unbalancedStackErrors, frame);
    EXPECT_EQ(g_FrameDraw.guiInverse.m[0], 0) << "the GUI view was set up";
    while (Surface_StackDepth() > 0) Surface_PopTarget();
  }
}

// The rectangle is 640 x 480 and the GUI 320 x 240, so the view scales by 2, its inverse by 0.5,
// and the area is given in GUI units, 320 x 240.
TEST_F(FrameDrawTest, GuiSizeGivesTheGuiScaleAndArea) {
  GR_SetRenderSize(640, 480);
  g_FrameDraw.guiWidth = 320;
  g_FrameDraw.guiHeight = 240;
  // No room is drawn in this test, so the surface's rectangle is written by hand and marked as
  // known before the bounds are worked out.
  g_FrameDraw.appSurfaceRectKnown = true;
  const int32_t rect[4] = {0, 0, 640, 480};
  std::memcpy(g_FrameDraw.appSurfaceRect, rect, sizeof rect);
  GR_UpdateGUIBounds();
  Matrix44 view;
  GR_D3D_GetMatrix(kMatrixView, view);
  // m[0] and m[5] are the diagonal entries of the 4 x 4 matrix that scale x and y.
  EXPECT_FLOAT_EQ(view.m[0], 2);
  EXPECT_FLOAT_EQ(view.m[5], 2);
  EXPECT_EQ((std::vector<int32_t>(g_FrameDraw.viewArea, g_FrameDraw.viewArea + 4)),
            (std::vector<int32_t>{0, 0, 320, 240}));
  EXPECT_FLOAT_EQ(g_FrameDraw.guiInverse.m[0], 0.5f);
}

TEST_F(FrameDrawTest, LayerDepthIsForcedUnclampedOrClampedFromTheLayer) {
  AppSurfaceSize(640, 480);
  ProbeLayer(-20000);
  // The forced depth equals the layer's own, so the two draws differ only in where the depth comes
  // from: forced it stays -20000, taken from the layer it is clamped to -16000.
  g_LayerForceDepth = true;
  g_LayerForcedDepth = -20000;
  DrawRoom();
  g_LayerForceDepth = false;
  DrawRoom();
  ASSERT_EQ(Probes().size(), 2u);
  EXPECT_FLOAT_EQ(Probes()[0].depth, -20000);
  EXPECT_FLOAT_EQ(Probes()[1].depth, -16000);
}

// The layers are created as 10, 300, 200, -50, out of depth order, so drawing them in order of
// creation would fail.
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

namespace {

// Layer elements drawn into the application surface, read back from the window.
class LayerElementDrawTest : public FrameDrawTest {
 protected:
  // The base comes first because it brings up the renderer and the room.
  void SetUp() override {
    FrameDrawTest::SetUp();
    Sprite_RegisterModule();
  }
  void TearDown() override {
    // Vertices still in the batch are sent before the sprites are reinitialised, and the base
    // teardown, which ends the frame, comes last.
    GR_VertexBuilder_Flush();
    Sprite_Init();
    FrameDrawTest::TearDown();
  }
  // Returns the index of a new one-image sprite in a single colour; xo and yo are its origin.
  int32_t SolidSprite(int w, int h, int xo, int yo, uint32_t colour) {
    std::vector<uint32_t> px(size_t(w * h), colour);
    const int32_t index = Sprite_New();
    EXPECT_TRUE(Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()), w,
                                                   h, 1, true, false, false, xo, yo, true));
    return index;
  }
  // A background element with its data, as the room builder makes one.
  CLayerBackgroundElement* Background(CLayer* l) {
    auto* e = static_cast<CLayerBackgroundElement*>(RoomLayers_NewElement(kLayerElementBackground));
    // The block comes from the memory manager and not from new, so its fields are set by assigning
    // a default value. That happens before the element joins the layer, where the walk could reach
    // it.
    e->data = static_cast<LayerBackgroundData*>(
        MemoryManager_Alloc(sizeof(LayerBackgroundData), __FILE__, __LINE__, true));
    *e->data = LayerBackgroundData();
    RoomLayers_AddElement(&room_, l, e, false);
    return e;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int w, int x, int y) {
    return px[size_t(y) * size_t(w) + size_t(x)];
  }
};

// Red sits in the lowest byte and alpha in the highest. kRoom is the fixture's room colour as it
// reads back.
constexpr uint32_t kRed = 0xFF0000FFu, kRoom = 0xFF102030u;

// The layer offset is added to the element's position: 100 + 10 = 110 and 50 + 20 = 70. The 4 x 4
// sprite covers x 110 to 113 and y 70 to 73, and the last three checks sit one pixel outside.
TEST_F(LayerElementDrawTest, ASpriteElementIsPlacedFromTheLayerOffset) {
  AppSurfaceSize(640, 480);
  GR_SetRenderSize(640, 480);
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "assets");
  l->xoffset = 100;
  l->yoffset = 50;
  auto* e = static_cast<CLayerSpriteElement*>(RoomLayers_NewElement(kLayerElementSprite));
  e->sprite = SolidSprite(4, 4, 0, 0, kRed);
  e->x = 10;
  e->y = 20;
  RoomLayers_AddElement(&room_, l, e, false);
  DrawRoom();
  const std::vector<uint32_t> px = Screen(640, 480);
  EXPECT_EQ(At(px, 640, 110, 70), kRed);
  EXPECT_EQ(At(px, 640, 113, 73), kRed);
  EXPECT_EQ(At(px, 640, 109, 70), kRoom);
  EXPECT_EQ(At(px, 640, 110, 69), kRoom);
  EXPECT_EQ(At(px, 640, 114, 73), kRoom);
}

// The cursor sprite shows the image the game loop's step count has reached: a two-image
// cursor alternates between its images from one frame to the next.
TEST_F(LayerElementDrawTest, ATwoImageCursorAlternatesItsImages) {
  AppSurfaceSize(640, 480);
  GR_SetRenderSize(640, 480);
  constexpr uint32_t kGreen = 0xFF00FF00u;
  // One row of the strip is four red pixels, then four green, so cutting it in two gives a red
  // image 0 and a green image 1.
  std::vector<uint32_t> strip(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) strip[size_t(y * 8 + x)] = x < 4 ? kRed : kGreen;
  const int32_t cursor = Sprite_New();
  ASSERT_TRUE(Sprite_Data(cursor)->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()), 8,
                                                  4, 2, true, false, false, 0, 0, true));
  ASSERT_EQ(Sprite_Data(cursor)->frameCount, 2);
  g_RunnerGlobals.cursorSprite = cursor;
  const ViewMappingHooks savedMapping = g_ViewMappingHooks;
  // A lambda without captures can be stored as a plain function pointer. It keeps the cursor at a
  // fixed place inside the window, wherever the real mouse is.
  g_ViewMappingHooks.MousePosition = [](int32_t* x, int32_t* y) {
    *x = 20;
    *y = 30;
  };
  const int32_t savedImage = g_CursorImageIndex;
  // Goes past the two images on purpose: counts 2 and 3 must wrap round to images 0 and 1.
  for (int32_t image = 0; image < 4; ++image) {
    g_CursorImageIndex = image;
    DrawRoom();
    const std::vector<uint32_t> px = Screen(640, 480);
    const auto reds = std::count(px.begin(), px.end(), kRed);
    const auto greens = std::count(px.begin(), px.end(), kGreen);
    EXPECT_GT(image % 2 == 0 ? reds : greens, 0) << image;
    // The other colour has to be missing altogether, which rules out both images being drawn at
    // once.
    EXPECT_EQ(image % 2 == 0 ? greens : reds, 0) << image;
  }
  g_CursorImageIndex = savedImage;
  g_ViewMappingHooks = savedMapping;
}

TEST_F(LayerElementDrawTest, AStretchedBackgroundCoversTheRoomWhateverTheOrigin) {
  room_.width = 1280;
  room_.height = 720;
  AppSurfaceSize(1280, 720);
  GR_SetRenderSize(1280, 720);
  struct Case {
    bool stretch;
    int x, y;
    uint32_t want;
  };
  // Were the origin (32, 32) applied, the stretch of 1280 / 64 = 20 and 720 / 64 = 11.25 would
  // move the image by (-640, -360). The points (640, 360) and (1279, 719) would then show the
  // room.
  const Case cases[] = {
      {true, 0, 0, kRed},     {true, 1279, 719, kRed}, {true, 640, 360, kRed},
      {false, 63, 63, kRed},  // unstretched: the 64 x 64 image from the offset
      {false, 64, 10, kRoom}, {false, 10, 64, kRoom},
  };
  const int32_t sprite = SolidSprite(64, 64, 32, 32, kRed);
  CLayer* l = RoomLayers_CreateLayer(&room_, 100, "background");
  CLayerBackgroundElement* e = Background(l);
  e->data->index = sprite;
  for (const Case& c : cases) {
    e->data->stretch = c.stretch;
    DrawRoom();
    const std::vector<uint32_t> px = Screen(1280, 720);
    EXPECT_EQ(At(px, 1280, c.x, c.y), c.want) << c.stretch << " " << c.x << "," << c.y;
  }
  EXPECT_EQ(Sprite_Data(sprite)->xOrigin, 32);  // put back after the call
}

TEST_F(LayerElementDrawTest, ABackgroundWithoutASpriteFillsTheTargetWithItsColour) {
  AppSurfaceSize(640, 480);
  GR_SetRenderSize(640, 480);
  room_.viewsEnabled = true;
  View(0, 0, 0, 640, 480);
  room_.views[0]->viewX = 5000;  // the fill ignores the view
  // The camera was made while the view was still at 0 and keeps its own position, so it is moved
  // as well.
  g_CameraManager.GetCamera(room_.views[0]->camera)->SetViewX(5000);
  g_CameraManager.BeginRoom();
  CLayer* l = RoomLayers_CreateLayer(&room_, 100, "fill");
  CLayerBackgroundElement* e = Background(l);
  // No sprite: the element then fills with blend at full alpha, and 0x00FF00 reads back as
  // 0xFF00FF00.
  e->data->index = -1;
  e->data->blend = 0x00FF00;
  e->data->alpha = 1;
  DrawRoom();
  const std::vector<uint32_t> px = Screen(640, 480);
  EXPECT_EQ(At(px, 640, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(At(px, 640, 639, 479), 0xFF00FF00u);
}

}  // namespace

namespace {

// A sequence element's drawing (standing in for any code run by the walk) removes
// elements and layers under the walk.
CRoom* g_WalkRoom = nullptr;
// What the hook below removes; -1 means nothing. These are globals because the hook is a plain
// function without a context argument.
int32_t g_RemoveElement = -1, g_RemoveLayer = -1;
void RemovingSequence(const int32_t[4], CLayer*, CLayerElementBase*) {
  if (g_RemoveElement >= 0) RoomLayers_RemoveElementByID(g_WalkRoom, g_RemoveElement, false, false);
  if (g_RemoveLayer >= 0) RoomLayers_DestroyLayer(g_WalkRoom, g_RemoveLayer);
}

// The removal happens while the walk stands on the sequence, so whatever it had lined up as its
// next element, or the layer itself, may be gone when the hook returns.
TEST_F(FrameDrawTest, TheWalkSurvivesCodeThatRemovesWhatComesNext) {
  AppSurfaceSize(640, 480);
  g_LayerDrawHooks.DrawSequence = RemovingSequence;
  g_WalkRoom = &room_;
  // Layer A (deepest): sequence, probe, probe. Layer B: probe. (A new element that is
  // not an instance goes to the front of its layer.)
  CLayer* a = RoomLayers_CreateLayer(&room_, 100, "a");
  RoomLayers_AddElement(&room_, a, RoomLayers_NewElement(kLayerElementTilemap), false);
  // Added second of three, each at the front, so it ends up directly behind the sequence: the
  // element the walk would go to next.
  const int32_t next =
      RoomLayers_AddElement(&room_, a, RoomLayers_NewElement(kLayerElementTilemap), false);
  RoomLayers_AddElement(&room_, a, RoomLayers_NewElement(kLayerElementSequence), false);
  ProbeLayer(0);
  struct Case {
    bool removeElement, removeLayer;
    size_t probes;  // probe elements drawn
  };
  // Without the next element, the other probe in A and the one in B remain: 2. Without layer A,
  // only B's is left: 1. The order matters, since destroying A takes the sequence with it; the
  // pointer a must not be used after that.
  const Case cases[] = {{true, false, 2}, {false, true, 1}};
  for (const Case& c : cases) {
    Probes().clear();
    g_RemoveElement = c.removeElement ? next : -1;
    g_RemoveLayer = c.removeLayer ? a->id : -1;
    DrawRoom();
    EXPECT_EQ(Probes().size(), c.probes);
  }
  g_RemoveElement = g_RemoveLayer = -1;
}

}  // namespace

namespace {

// Particle systems at depths 20000 and 5 stand in for the particle module.
std::vector<std::pair<float, float>>& ParticleDraws() {
  static std::vector<std::pair<float, float>> draws;  // {depth asked, draw depth set}
  return draws;
}
// The deepest system, where the walk over the particles starts.
float MaxParticleDepth() {
  return 20000;
}
// Gives the next depth below d. From 20000 it answers 5; from 5 it answers a hugely negative
// number, which stands for nothing further down.
float NextParticleDepth(float d) {
  return d > 5 ? 5 : -1000000000.0f;
}
// Notes the depth asked for beside the draw depth in force, because the walk may cap the second
// and not the first.
void DrawParticlesAt(float d) {
  ParticleDraws().push_back({d, g_DrawDepth});
}

// No layer is created, so the particle hooks alone drive the walk. The system at 20000 is still
// asked for by its own depth although it is drawn at 11000; the one at 5 is below the cap and
// keeps its depth.
TEST_F(FrameDrawTest, ARoomWithoutLayersStillDrawsItsParticleSystemsDeepestFirst) {
  AppSurfaceSize(640, 480);
  g_LayerDrawHooks.ParticleMaxDepth = MaxParticleDepth;
  g_LayerDrawHooks.ParticleNextDepthBelow = NextParticleDepth;
  g_LayerDrawHooks.ParticleDrawAtDepth = DrawParticlesAt;
  ParticleDraws().clear();
  DrawRoom();
  // The draw depth is capped at 11000 in the merged walk.
  EXPECT_EQ(ParticleDraws(), (std::vector<std::pair<float, float>>{{20000, 11000}, {5, 5}}));
}

}  // namespace
