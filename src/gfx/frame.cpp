#include "gfx/frame.h"

int32_t g_GameSpeed = 60;
int32_t g_SwapIntervalN = 0;
float g_RefreshRate = 60.0f;
float g_CompositorRefreshRate = 60.0f;
bool g_SleepTimingChosen = false;
bool g_RevertedToSleep = false;
int64_t g_LastPacingEnd = -1;
int64_t g_PacingDrift = 0;
int32_t g_InFrame = 0;
bool (*g_VBlankWaitHook)() = nullptr;

bool GR_D3D_StartFrame() { return false; }
void GR_D3D_BeginFrame() {}
bool GR_D3D_EndFrame(bool) { return false; }
void GR_D3D_FinishFrame() {}
bool GR_D3D_PresentAndQueryRefresh() { return true; }
void GR_D3D_Present() {}
bool GR_D3D_WaitForVBlank() { return false; }
void GR_D3D_BlitScreenTarget() {}
bool GR_D3D_ShowWindowOnce() { return false; }
void GR_D3D_ClearWaitSamples() {}
int GR_D3D_WaitSampleCount() { return 0; }
int GR_D3D_WaitOutOfBoundsCount() { return 0; }
