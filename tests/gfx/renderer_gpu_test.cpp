// The renderer on a hidden offscreen window: start-up, window modes, device loss, the
// state manager's state objects and the 2D view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "core/runtime_flags.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "platform/gpu/device.h"
#include "platform/gpu/swap_chain.h"
#include "platform/window/window.h"
#include "support/renderer_fixture.h"

namespace {

// Matches may overlap, since each search resumes one character after the last hit: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Start-up clears to colour word 0; the alpha of the back buffer is never shown, so only
// the colour channels count.
bool AllBlack(const std::vector<uint32_t>& pixels) {
  // An empty read-back counts as a failure; without this the loop would have nothing to check and
  // answer true.
  if (pixels.empty()) return false;
  for (uint32_t p : pixels)
    if ((p & 0x00FFFFFFu) != 0) return false;
  return true;
}

using RendererStartTest = kvtest::RendererTest;

TEST_F(RendererStartTest, LogsTheDeviceKindAndShowsABlackBackBuffer) {
  // The fixture's renderer is stopped and started again under the capture, so that the start-up
  // line falls inside the captured text.
  Stop();
  kvtest::DebugConsoleCapture console;
  ASSERT_TRUE(Start());
  // Which kind of device comes up depends on the machine, so the expected line is picked from the
  // device itself.
  const char* line = GR_D3D_Device->is_software_rasterizer() ? "DirectX11: Using warp device\n"
                                                             : "DirectX11: Using hardware device\n";
  EXPECT_EQ(Count(console.text(), line), 1u) << console.text();
  EXPECT_TRUE(g_DeviceReady);
  EXPECT_EQ(g_BackBufferWidth, 160);
  EXPECT_EQ(g_BackBufferHeight, 120);
  EXPECT_EQ(g_RenderWidth, 160);
  EXPECT_EQ(g_RenderHeight, 120);
  EXPECT_EQ(g_DeviceViewport.width, 160);
  EXPECT_TRUE(AllBlack(ReadBackBuffer()));
  EXPECT_GT(g_OutputWidth, 0);
  // The multisample mask only ever names the four counts.
  EXPECT_EQ(g_MultisampleMask & ~uint32_t(2 | 4 | 8 | 16), 0u);
}

TEST_F(RendererStartTest, RenderSizeIsClampedAndAnUnchangedSizeDoesNothing) {
  // The width of 10000 is cut to the back buffer's 160, while 50 already fits in its 120 rows and
  // is kept.
  GR_SetRenderSize(10000, 50);
  EXPECT_EQ(g_RenderWidth, 160);
  EXPECT_EQ(g_RenderHeight, 50);
  EXPECT_EQ(g_DeviceViewport.height, 50);
  // A marker no real size would give: if the second call set the viewport again, x would no longer
  // be 1.
  g_DeviceViewport = {1, 2, 3, 4};
  GR_SetRenderSize(160, 50);
  EXPECT_EQ(g_DeviceViewport.x, 1);  // nothing was set
}

// The view moves the centre of the 640 x 480 rectangle to the origin, hence -320 and -240 in m[12]
// and m[13], and m[14] puts the drawing plane at depth 16000, inside the projection's range of 1
// to 32000. The view is compared with a tolerance, the projection and the product exactly, because
// those are rebuilt here with the same matrix functions.
TEST_F(RendererStartTest, ViewProjectionOfA2DView) {
  GR_SetViewProjection(0, 0, 640, 480, 0);
  const Matrix44& view = g_Matrices[kMatrixView];
  const float wantView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -320, -240, 16000, 1};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(view.m[k], wantView[k], 1e-3) << k;
  Matrix44 ortho;
  // The negative height turns y over, so that y grows downwards on the screen.
  Matrix_BuildOrtho(ortho, 640, -480, 1, 32000);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(g_Matrices[kMatrixProjection].m[k], ortho.m[k]) << k;
  Matrix44 wvp;
  Matrix_Multiply(wvp, g_Matrices[kMatrixWorldView], g_Matrices[kMatrixProjection]);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(g_Matrices[kMatrixWorldViewProjection].m[k], wvp.m[k]);
}

TEST_F(RendererStartTest, FailedCallShowsItsBoxOnceThenLogs) {
  // The hook is a plain function pointer and its lambda can capture nothing, so the counter has to
  // be static; it is zeroed by hand because it outlives one run of the test.
  static int boxes;
  boxes = 0;
  auto* saved = Support_MessageBoxHook;
  Support_MessageBoxHook = [](const char*, const char*) {
    ++boxes;
    return 1;
  };
  kvtest::DebugConsoleCapture console;
  // Three failures from one call site: the first shows the box, the other two go to the console,
  // which is why the text is counted twice below.
  for (int i = 0; i < 3; ++i)
    GR_D3D_CheckHResult(GpuResult::kFail, "Thing->Make", "src\\gfx/a.cpp", 10);
  EXPECT_EQ(boxes, 1);
  // Of the path with mixed separators only the part from the last slash on is logged, the slash
  // included.
  EXPECT_EQ(Count(console.text(), "Call: Thing->Make at line 10 in file /a.cpp"), 2u)
      << console.text();
  // The box is held back per call site and not for the whole run, so a new file and line raises
  // the count to 2.
  GR_D3D_CheckHResult(GpuResult::kFail, "Other", "b.cpp", 11);  // another call site
  EXPECT_EQ(boxes, 2);
  GR_D3D_CheckHResult(GpuResult::kOk, "Fine", "b.cpp", 12);
  EXPECT_EQ(boxes, 2);

  // A removal whose reason is a removal is only logged, and at most once per device.
  console.Clear();
  // The loss is simulated first so that the device has a removal reason to give when the failed
  // calls ask for it.
  GR_D3D_Device->SimulateDeviceLoss(GpuResult::kDeviceRemoved);
  GR_D3D_CheckHResult(GpuResult::kDeviceRemoved, "Draw", "c.cpp", 1);
  GR_D3D_CheckHResult(GpuResult::kDeviceRemoved, "Draw", "c.cpp", 2);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(Count(console.text(), "Device lost - reason: 0x"), 1u) << console.text();
  Support_MessageBoxHook = saved;
}

TEST_F(RendererStartTest, LostDeviceMessageWithALongCallStaysInItsBuffer) {
  kvtest::DebugConsoleCapture console;
  const std::string call(3000, 'x');
  GR_D3D_Device->SimulateDeviceLoss(GpuResult::kDeviceRemoved);
  GR_D3D_CheckHResult(GpuResult::kDeviceRemoved, call.c_str(), "c.cpp", 1);
  // The text is cut short of its end; nothing is written past the buffer (ASan shows that).
  EXPECT_EQ(Count(console.text(), "Call: xxxx"), 1u);
  // The call alone has 3000 characters, so a total below 1100 shows that the message was cut.
  EXPECT_LT(console.text().size(), 1100u);
}

TEST_F(RendererStartTest, LostDeviceIsMadeAgainWithEveryStateDirty) {
  kvtest::DebugConsoleCapture console;
  g_SleepTimingChosen = true;
  GR_D3D_Device->SimulateDeviceLoss(GpuResult::kDeviceRemoved);
  // Cleared after the loss, so that the full mask checked below can only come from making the
  // device again.
  g_StateDirty = 0;
  // The present meets the lost device and replaces it before returning; pointers to the old device
  // or swap chain must not be kept across it.
  GR_D3D_Present();
  // A new device (the old one may leave its address to it): not lost, and announced.
  ASSERT_NE(GR_D3D_Device, nullptr);
  EXPECT_EQ(GR_D3D_Device->removed_reason(), GpuResult::kOk);
  EXPECT_EQ(g_StateDirty, 0xFFFFFFFFu);
  EXPECT_TRUE(g_DeviceReady);
  ASSERT_NE(g_SwapChain, nullptr);
  EXPECT_EQ(g_SwapChain->width(), 160);
  EXPECT_TRUE(AllBlack(ReadBackBuffer()));
  EXPECT_EQ(Count(console.text(), "DirectX11: Using"), 1u);
  // The new device draws: a present succeeds.
  EXPECT_EQ(g_SwapChain->Present(0), GpuResult::kOk);
}

TEST_F(RendererStartTest, ApplyingTheSameSizeNeitherLogsNorMovesTheWindow) {
  kvtest::DebugConsoleCapture console;
  // An odd place that no centring would give, so that any move of the window shows.
  window()->SetClientPosition(7, 9);
  const WindowPoint before = window()->ClientPosition();
  GR_D3D_ApplyWindowMode();
  // The swap chain is resized even at an unchanged size; only the window is left alone.
  EXPECT_EQ(Count(console.text(), "Resizing swap chain...\n"), 1u);
  EXPECT_EQ(Count(console.text(), "Resizing window..."), 0u);
  EXPECT_EQ(window()->ClientPosition(), before);
  EXPECT_FALSE(g_WindowSizes.keepPosition);

  console.Clear();
  // A pending size is used up by the next call: it reaches the back buffer, display, render size,
  // swap chain and window, and the field goes back to -1.
  g_WindowSizes.pendingWidth = 120;
  g_WindowSizes.pendingHeight = 90;
  GR_D3D_ApplyWindowMode();
  EXPECT_EQ(Count(console.text(), "Resizing window..."), 1u);
  EXPECT_EQ(g_BackBufferWidth, 120);
  EXPECT_EQ(g_DisplayWidth, 120);
  EXPECT_EQ(g_RenderHeight, 90);
  EXPECT_EQ(g_SwapChain->width(), 120);
  EXPECT_EQ(g_WindowSizes.pendingWidth, -1);
  EXPECT_EQ(window()->ClientSize(), (WindowSize{120, 90}));
}

// Started full screen at 800 x 600 on a 1920 x 1080 screen.
class FullScreenStartTest : public kvtest::RendererTest {
 protected:
  void SetUp() override {
    // The override has to be in place before Start, which takes the full-screen size from it; that
    // is why this SetUp starts the renderer itself.
    GR_Display_SetScreenSizeOverride(1920, 1080);
    Start();
  }
  int Width() const override { return 800; }
  int Height() const override { return 600; }
  uint32_t Flags() const override { return 1; }
};

TEST_F(FullScreenStartTest, LeavingFullScreenRestoresACentredWindow) {
  EXPECT_TRUE(g_WindowSizes.fullscreenRequested);
  EXPECT_EQ(g_BackBufferWidth, 1920);
  EXPECT_EQ(g_BackBufferHeight, 1080);
  EXPECT_EQ(g_DisplayWidth, 1920);
  EXPECT_EQ(g_DisplayHeight, 1080);
  EXPECT_EQ(g_WindowSizes.savedWidth, 800);
  EXPECT_EQ(g_WindowSizes.savedHeight, 600);
  EXPECT_EQ(g_SwapChain->width(), 1920);

  kvtest::DebugConsoleCapture console;
  // Clearing the request changes nothing by itself; the reset acts on it, takes the saved 800 x
  // 600 as the window's size and sets the saved width back to -1.
  g_WindowSizes.fullscreenRequested = false;
  ASSERT_TRUE(GR_D3D_ResetDisplay());
  EXPECT_EQ(g_BackBufferWidth, 800);
  EXPECT_EQ(g_BackBufferHeight, 600);
  EXPECT_EQ(g_DisplayWidth, 800);
  EXPECT_EQ(g_SwapChain->width(), 800);
  EXPECT_EQ(g_SwapChain->height(), 600);
  EXPECT_FALSE(g_WindowSizes.fullscreenAchieved);
  EXPECT_EQ(g_WindowSizes.savedWidth, -1);
  EXPECT_EQ(Count(console.text(), "Resizing window..."), 1u);
  EXPECT_EQ(window()->ClientSize(), (WindowSize{800, 600}));
  // Centred on the screen: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
  EXPECT_EQ(window()->ClientPosition(), (WindowPoint{560, 240}));
  EXPECT_EQ(g_RenderWidth, 800);
  EXPECT_EQ(g_RenderHeight, 600);
}

// The state manager's translation of render states into the layer's state objects.
class StateManagerGpuTest : public kvtest::RendererTest {
 protected:
  void TearDown() override {
    // Done here and not at the end of a test, so that a failed ASSERT cannot leave the flag set
    // for later tests.
    g_NewerRuntime = false;
    RendererTest::TearDown();
  }
};

TEST_F(StateManagerGpuTest, DepthWriteFollowsTheDepthTestOnlyInOlderFiles) {
  for (bool newer : {false, true}) {
    SCOPED_TRACE(newer);
    g_NewerRuntime = newer;
    // Writes are turned on before the test is turned off: in older files the second call takes the
    // writes down with it, in newer ones they stay on.
    StateManager_SetRenderState(kRS_ZWriteEnable, 1);
    StateManager_SetRenderState(kRS_ZEnable, 0);
    StateManager_Apply(true);
    ASSERT_NE(StateManager_CurrentDepthStencil(), nullptr);
    const GpuDepthStencilDesc& d = StateManager_CurrentDepthStencil()->desc();
    EXPECT_FALSE(d.depth_enable);
    EXPECT_EQ(d.depth_write, newer);
  }
}

TEST_F(StateManagerGpuTest, BlendRasterAndSamplerDescriptions) {
  StateManager_SetRenderState(kRS_AlphaBlendEnable, 1);
  StateManager_SetRenderState(kRS_SrcBlend, 12);        // not a factor: zero
  StateManager_SetRenderState(kRS_SrcBlendAlpha, 3);    // source colour: source alpha
  StateManager_SetRenderState(kRS_DestBlendAlpha, 10);  // inverse dest colour: inverse dest alpha
  // 0x1D is 11101 in binary; the mask keeps the four channel bits, 1101 or 0xD, and drops the
  // fifth.
  StateManager_SetRenderState(kRS_ColourWriteEnable, 0x1D);
  StateManager_SetRenderState(kRS_CullMode, 2);
  StateManager_SetRenderState(kRS_FillMode, 2);
  StateManager_SetRenderState(kRS_ZFunc, 0);  // not a comparison: always
  StateManager_SetSamplerState(1, kSS_MipFilter, 2);
  StateManager_SetSamplerState(1, kSS_AddressU, 0);
  StateManager_SetSamplerState(1, kSS_AddressV, 1);
  // Setting sampler states marks nothing, so without this mark Apply would have no reason to make
  // stage 1's sampler.
  StateManager_MarkDirty(kSG_Sampler0 << 1);  // as binding a texture on stage 1 does
  StateManager_Apply(true);
  EXPECT_EQ(g_StateDirty, 0u);
  // A sampler change marks no stage: only binding a texture there does.
  StateManager_SetSamplerState(2, kSS_MagFilter, 0);
  EXPECT_EQ(g_StateDirty, 0u);

  const GpuTargetBlendDesc& b = StateManager_CurrentBlend()->desc().target[0];
  EXPECT_TRUE(b.blend_enable);
  EXPECT_EQ(b.src_blend, GpuBlend::kZero);
  EXPECT_EQ(b.src_blend_alpha, GpuBlend::kSrcAlpha);
  EXPECT_EQ(b.dest_blend_alpha, GpuBlend::kInvDestAlpha);
  EXPECT_EQ(b.write_mask, 0xD);
  const GpuRasterizerDesc& r = StateManager_CurrentRasterizer()->desc();
  EXPECT_EQ(r.cull, GpuCull::kBack);
  EXPECT_EQ(r.fill, GpuFill::kWireframe);
  EXPECT_TRUE(r.scissor_enable);
  EXPECT_FALSE(r.front_counter_clockwise);
  EXPECT_EQ(StateManager_CurrentDepthStencil()->desc().depth_func, GpuCompare::kAlways);
  ASSERT_NE(StateManager_CurrentSampler(1), nullptr);
  const GpuSamplerDesc& s = StateManager_CurrentSampler(1)->desc();
  EXPECT_TRUE(s.anisotropic);
  EXPECT_EQ(s.address_u, GpuAddress::kWrap);
  EXPECT_EQ(s.address_v, GpuAddress::kClamp);
  // No state sets the third address; it is expected to be clamp whatever U and V are.
  EXPECT_EQ(s.address_w, GpuAddress::kClamp);
}

TEST_F(StateManagerGpuTest, GameShaderLeavesTheBuiltInConstantsPending) {
  // Starts from an empty mask, so that the exact comparison below sees only what the two changes
  // marked.
  StateManager_Apply(true);
  EXPECT_EQ(g_StateDirty, 0u);
  StateManager_SetRenderState(kRS_FogEnable, 1);
  StateManager_SetRenderState(kRS_AlphaBlendEnable, 0);
  // With false the blend state is still brought up to date, but the two groups of built-in
  // constants stay marked until the next Apply(true) clears them.
  StateManager_Apply(false);
  EXPECT_EQ(g_StateDirty, uint32_t(kSG_PixelConstants | kSG_MaterialConstants));
  EXPECT_FALSE(StateManager_CurrentBlend()->desc().target[0].blend_enable);
  StateManager_Apply(true);
  EXPECT_EQ(g_StateDirty, 0u);
}

TEST_F(StateManagerGpuTest, SavedDescriptionComesBackWithEveryGroupDirty) {
  StateManager_SetRenderState(kRS_SrcBlend, 9);
  StateManager_SaveDescription();
  StateManager_SetRenderState(kRS_SrcBlend, 2);
  StateManager_SetRenderState(kRS_Lighting, 1);
  // Empties the mask, so that the full one after the restore is the restore's own doing.
  StateManager_Apply(true);
  StateManager_RestoreDescription();
  EXPECT_EQ(g_StateDescription.srcBlend, 9u);
  EXPECT_EQ(g_StateDirty & kSG_All, uint32_t(kSG_All));
  // The restore has just put 9 back, so the 2 read next comes from the reset and not from the
  // earlier call. These starting values are the state manager's own: the render state block starts
  // with a source blend of 5.
  StateManager_Reset();
  EXPECT_EQ(g_StateDescription.srcBlend, 2u);
  EXPECT_EQ(g_StateDescription.destBlend, 1u);
  EXPECT_TRUE(g_StateLighting);
  EXPECT_FALSE(g_StateDescription.blendEnable);
}

}  // namespace
