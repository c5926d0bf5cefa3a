// Opening and closing each frame, the final copy onto the back buffer, pacing against
// the display's vertical blank, presenting, and the refresh rate the game loop paces by.
#pragma once
#include <cstdint>

bool GR_D3D_StartFrame();
void GR_D3D_BeginFrame();
bool GR_D3D_EndFrame(bool present);
void GR_D3D_FinishFrame();
bool GR_D3D_PresentAndQueryRefresh();
void GR_D3D_Present();
bool GR_D3D_WaitForVBlank();
void GR_D3D_BlitScreenTarget();

class GpuTexture2D;
// The screen target when the window can be filled from it as it stands (one sample, the
// back buffer's size and format); null otherwise.
const GpuTexture2D* GR_D3D_PresentableScreenTarget();
// A present that fills the window from the screen target leaves the back buffer's copy of
// it owed until the next frame begins. Settling makes the copy now (leaving the render
// state and viewport as they are); every reader of the back buffer and every drawing into
// it settles first. Forgetting drops the copy (a new back buffer holds nothing to keep).
void GR_D3D_SettleBackBuffer();
void GR_D3D_ForgetBackBufferCopy();
// The back buffer, settled: what a present left in it.
GpuTexture2D* GR_D3D_ReadableBackBuffer();
bool GR_D3D_ShowWindowOnce();
struct D3DTexture;
// Copies the whole of `source` into the screen target as it is, pixel for pixel, when the
// two are one-sample textures of the same size and format; false (nothing done) otherwise.
bool GR_D3D_CopyToScreenTarget(D3DTexture* source);

// Pacing inputs written by the frame tick.
extern int32_t g_GameSpeed;
extern int32_t g_SwapIntervalN;
// Pacing state.
extern float g_RefreshRate;
extern float g_CompositorRefreshRate;
extern bool g_SleepTimingChosen;
extern bool g_RevertedToSleep;
extern int64_t g_LastPacingEnd;
extern int64_t g_PacingDrift;
extern int32_t g_InFrame;

// Empties the ring of vertical-blank wait samples.
void GR_D3D_ClearWaitSamples();
int GR_D3D_WaitSampleCount();
int GR_D3D_WaitOutOfBoundsCount();

// The output's vertical-blank wait; the GPU layer has none, so tests supply one. Answers
// false when no wait is possible.
extern bool (*g_VBlankWaitHook)();
